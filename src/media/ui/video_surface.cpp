/*
 * Plays one address into a sink and paints the newest picture, or a spinner while there is none.
 * The address is tried once, in the constructor; a failure sets m_failed, which is not cleared
 * again. release() ends playback but keeps the last picture, so the widget can still be painted
 * afterwards.
 */
#include "media/ui/video_surface.h"

#include "media/media_log.h"

#include <QMediaPlayer>
#include <QPainter>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

VideoSurface::VideoSurface(QString url, QWidget *parent)
    : QWidget(parent)
{
    // See VideoPlayerScreen: the FFmpeg backend cannot run without a sound device.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    const QUrl address(url);
    // An address without a scheme fails before a player exists, so hasFailed() is already true
    // when the constructor returns, and no signal tells of it.
    if (url.isEmpty() || !address.isValid() || address.scheme().isEmpty()) {
        m_failed = true;
        return;
    }
    m_player = new QMediaPlayer(this);
    m_sink = new QVideoSink(this);
    m_player->setVideoSink(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &VideoSurface::onFrame);
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &reason) {
        qCWarning(lcMedia).noquote() << "VideoSurface: cannot play:" << reason;
        m_failed = true;
        update();
    });
    m_player->setSource(address);
    m_player->play();
}

VideoSurface::~VideoSurface()
{
    release();
}

// Called by the owner and again by the destructor; the cleared pointers make the second call do
// nothing.
void VideoSurface::release()
{
    // Later, not now: this may run inside one of the player's signals.
    if (m_player) {
        m_player->disconnect(this);
        m_player->stop();
        m_player->deleteLater();
        m_player = nullptr;
    }
    if (m_sink) {
        m_sink->disconnect(this);
        m_sink->deleteLater();
        m_sink = nullptr;
    }
}

void VideoSurface::onFrame(const QVideoFrame &frame)
{
    const QImage image = frame.toImage();
    if (image.isNull())
        return;
    m_frame = image;
    update();
    Q_EMIT frameShown();
}

void VideoSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::black);
    // A picture wins over a failure: an error in mid-video leaves the last frame up, while one
    // before the first frame leaves plain black.
    if (!m_frame.isNull()) {
        const QSizeF shown = QSizeF(m_frame.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF((width() - shown.width()) / 2, (height() - shown.height()) / 2,
                              shown.width(), shown.height()),
            m_frame);
    } else if (!m_failed) {
        painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = QRectF(rect()).center();
        // Angles are in sixteenths of a degree: the arc starts at twelve o'clock and runs 270
        // degrees clockwise, leaving the top left quarter open.
        painter.drawArc(QRectF(c.x() - 16, c.y() - 16, 32, 32), 90 * 16, -270 * 16);
    }
}
