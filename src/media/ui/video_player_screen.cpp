/*
 * Plays one address and paints its pictures on a black page, with child widgets for loading,
 * failure and closing. load() builds a player and a sink, whose signals feed setState() and
 * onFrame(); setState() alone decides which child widgets show, and on failure it also releases
 * the player. So m_player and m_sink may be null at any time after construction, and code that
 * uses them has to check. Retrying goes through load() again and starts from a new player.
 */
#include "media/ui/video_player_screen.h"

#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/progress_ring.h"
#include "media/media_log.h"
#include "media/media_routes.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMediaPlayer>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

// Qt's FFmpeg backend stops the process without a sound device; the
// GStreamer one plays (and fails) cleanly. A choice made outside wins.
void preferGStreamer()
{
    // Qt Multimedia picks its backend once per process, so this has an effect only before its
    // first use. An unset variable counts as empty, while a value that is already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

QLabel *whiteLabel(const QString &text, const TextStyle &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(AppTheme::font(style));
    label->setStyleSheet(QStringLiteral("color: white;"));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// The child widgets are created before load() runs, because setState() shows and hides them.
// Nobody can be connected to stateChanged() yet, so an address refused here has to be read from
// state().
VideoPlayerScreen::VideoPlayerScreen(QString url, QWidget *parent)
    : QWidget(parent)
    , m_url(std::move(url))
    , m_ring(new ProgressRing(36, this))
    , m_loadingText(whiteLabel(QStringLiteral("Загрузка видео..."), TextStyle { 14 }, this))
    , m_errorBox(new QWidget(this))
    , m_close(new QToolButton(this))
{
    setObjectName(QString(VideoPlayerRoute::name));
    setFocusPolicy(Qt::StrongFocus);
    m_ring->setColor(Qt::white);

    auto *errorLayout = new QVBoxLayout(m_errorBox);
    auto *icon = whiteLabel(QString(QChar(MaterialIcons::errorOutline)), TextStyle {}, m_errorBox);
    icon->setFont(AppTheme::iconFont(48));
    icon->setStyleSheet(QStringLiteral("color: #EF5350;"));
    errorLayout->addWidget(icon);
    errorLayout->addWidget(
        whiteLabel(QStringLiteral("Ошибка загрузки видео"), TextStyle { 16, QFont::Bold }, m_errorBox));
    errorLayout->addWidget(
        whiteLabel(QStringLiteral("Не удалось воспроизвести медиа-файл"), TextStyle { 13 }, m_errorBox));
    auto *retryButton = new QPushButton(QStringLiteral("Повторить"), m_errorBox);
    retryButton->setObjectName(QStringLiteral("videoRetry"));
    connect(retryButton, &QPushButton::clicked, this, &VideoPlayerScreen::retry);
    errorLayout->addWidget(retryButton, 0, Qt::AlignHCenter);
    m_errorBox->hide();

    m_close->setObjectName(QStringLiteral("videoClose"));
    m_close->setText(QString(QChar(MaterialIcons::close)));
    m_close->setFont(AppTheme::iconFont(22));
    m_close->setFixedSize(44, 44);
    m_close->setStyleSheet(QStringLiteral("QToolButton { color: white; background: rgba(0,0,0,128);"
                                          " border-radius: 22px; }"));
    connect(m_close, &QToolButton::clicked, this, &VideoPlayerScreen::close);

    preferGStreamer();
    load();
}

// Disconnecting first keeps the stopping player from calling into a page that is being destroyed.
// Player and sink are children of the page, so they go with it even if their deferred deletion has
// not run.
VideoPlayerScreen::~VideoPlayerScreen()
{
    release();
}

void VideoPlayerScreen::load()
{
    release();
    // Without this a retry could show the last picture of the previous attempt until a new one
    // arrives.
    m_frame = QImage();
    setState(State::Loading);
    const QUrl address(m_url);
    if (m_url.isEmpty() || !address.isValid() || address.scheme().isEmpty()) {
        setState(State::Failed);
        return;
    }
    m_player = new QMediaPlayer(this);
    m_sink = new QVideoSink(this);
    m_player->setVideoSink(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &VideoPlayerScreen::onFrame);
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &reason) {
        qCWarning(lcMedia).noquote() << "VideoPlayerScreen: cannot play:" << reason;
        setState(State::Failed);
    });
    // Loading ends with whichever comes first, this status or the first picture in onFrame(). The
    // check for Loading keeps a later BufferedMedia from setting Playing again.
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::InvalidMedia)
            setState(State::Failed);
        else if (m_state == State::Loading
            && (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia))
            setState(State::Playing);
    });
    m_player->setSource(address);
    m_player->play();
}

// Repeated calls do nothing, since the pointers are cleared. The picture and the state are left
// alone; callers change those themselves.
void VideoPlayerScreen::release()
{
    // Later, not now: a failure releases the player from inside its own signal.
    if (m_player) {
        // Cut before stop(), so that the changes stop() reports do not come back into the page.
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

void VideoPlayerScreen::retry()
{
    load();
}

// Visibility is applied on every call, but the signal goes out only on a real change. It is
// emitted last, so a slot sees the widgets updated and, on failure, the player already gone. A
// retry with an unusable address therefore emits twice: Failed to Loading, then Loading to Failed.
void VideoPlayerScreen::setState(State state)
{
    const bool changed = state != m_state;
    m_state = state;
    m_ring->setVisible(state == State::Loading);
    m_loadingText->setVisible(state == State::Loading);
    m_errorBox->setVisible(state == State::Failed);
    if (state == State::Failed)
        release();
    update();
    if (changed)
        Q_EMIT stateChanged(state);
}

void VideoPlayerScreen::onFrame(const QVideoFrame &frame)
{
    const QImage image = frame.toImage();
    // A frame that cannot be turned into an image is dropped, and the last good picture stays.
    if (image.isNull())
        return;
    // Stored before setState(), so a slot on stateChanged() can already read currentFrame().
    m_frame = image;
    if (m_state == State::Loading)
        setState(State::Playing);
    update();
    Q_EMIT frameShown();
}

// False without a player, and also for a video that has stopped at its end.
bool VideoPlayerScreen::isPaused() const
{
    return m_player && m_player->playbackState() == QMediaPlayer::PausedState;
}

void VideoPlayerScreen::togglePause()
{
    if (!m_player || m_state != State::Playing)
        return;
    // Stopped counts as not playing, so a click after the end starts the video again.
    if (m_player->playbackState() == QMediaPlayer::PlayingState)
        m_player->pause();
    else
        m_player->play();
}

void VideoPlayerScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // Playing may begin on the loaded status, before any picture, and the page then stays plain
    // black.
    if (m_state != State::Playing || m_frame.isNull())
        return;
    // Fits the whole picture and centres it: 1920x1080 on a 1000x1000 page becomes 1000x562.5,
    // drawn at y = 218.75.
    const QSizeF shown = QSizeF(m_frame.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(
        QRectF((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown.width(), shown.height()),
        m_frame);
}

// These children are in no layout, so they are placed by hand. The text and the error box take
// their content size first, because centring uses their width and height.
void VideoPlayerScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QPoint centre = rect().center();
    m_ring->move(centre.x() - m_ring->width() / 2, centre.y() - m_ring->height() / 2 - 20);
    m_loadingText->adjustSize();
    m_loadingText->move(centre.x() - m_loadingText->width() / 2, centre.y() + 20);
    m_errorBox->adjustSize();
    m_errorBox->move(centre.x() - m_errorBox->width() / 2, centre.y() - m_errorBox->height() / 2);
    m_close->move(16, 10);
}

void VideoPlayerScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (event->key() == Qt::Key_Space) {
        togglePause();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VideoPlayerScreen::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        togglePause();
    QWidget::mouseReleaseEvent(event);
}

// Hides QWidget::close(), which is not virtual, so a call through a QWidget pointer does not come
// here. Releasing first ends playback at once instead of when the page is destroyed.
void VideoPlayerScreen::close()
{
    release();
    if (Navigator *navigator = Navigator::of(this))
        navigator->pop();
}
