#pragma once

#include <QRectF>
#include <QString>

class QPainter;
struct ColorScheme;

// The round video-note player, drawn by the voice bubble without an
// outline: with no address a kSize box with a grey placeholder icon;
// otherwise a black circle of kSize inside a ring of the primary colour
// (kRingSize). This player does not open the video yet: the black circle
// with its ring is its look before the first picture and after a failure.
class VideoNotePlayer
{
public:
    static constexpr int kSize = 180;
    static constexpr int kRingSize = 186;

    explicit VideoNotePlayer(QString url);

    QString url() const { return m_url; }

    void paint(QPainter &painter, const QRectF &box, const ColorScheme &scheme) const;

private:
    QString m_url;
};
