#pragma once

#include <QRectF>
#include <QString>

class QPainter;
struct ColorScheme;

// The voice player inside a voice bubble, drawn by the bubble: the play
// button (kButtonSize, white on own messages, the primary colour on
// others'), then the seek area (kAreaWidth) and 8 of space. This player
// does not load the audio yet, so it always shows the look it has while not
// ready: the button disabled and a thin progress ring in place of the
// waveform.
class VoiceMessagePlayer
{
public:
    static constexpr int kButtonSize = 38;
    static constexpr int kAreaWidth = 150;
    static constexpr int kAreaHeight = 36;
    static constexpr int kWidth = kButtonSize + kAreaWidth + 8;
    static constexpr int kHeight = 40;

    VoiceMessagePlayer(QString url, bool isMe);

    QString url() const { return m_url; }
    bool isReady() const { return false; }

    void paint(QPainter &painter, const QRectF &box, const ColorScheme &scheme) const;

private:
    QString m_url;
    bool m_isMe;
};
