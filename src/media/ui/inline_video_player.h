#pragma once

#include <QRectF>
#include <QString>

class QPainter;

// The still preview of a video inside a media bubble, drawn by the bubble: a
// black box kHeight high, as wide as it is given, with a round badge (white
// at 60 %) holding a black play icon in its centre. It never plays inline;
// the bubble's tap opens the video player. This preview does not open the
// video for its first picture: the box with its badge is both its look
// before a picture and its look after a failure.
class InlineVideoPlayer
{
public:
    static constexpr int kHeight = 180;
    static constexpr int kBadgeRadius = 22;
    static constexpr int kIconSize = 32;

    explicit InlineVideoPlayer(QString url = {});

    QString url() const { return m_url; }
    void setUrl(QString url) { m_url = std::move(url); }

    void paint(QPainter &painter, const QRectF &box) const;

private:
    QString m_url;
};
