/*
 * Shows the two dialogs for view-once messages and ties their closing to the deletion of the
 * message. Each viewer goes through its static run(), which shows it on the host's navigator and
 * waits there. For media, a repeating timer drives onViewerTick(), and its last tick starts
 * finish(), which closes the overlay and then burns the message and clears the caches, while run()
 * just stops what is still running. The text viewer splits the work the other way: it closes the
 * overlay itself, and run() burns after the wait.
 */
#include "conversation/ui/bubbles/one_time_viewers.h"

#include "conversation/chat_provider.h"
#include "conversation/conversation_log.h"
#include "conversation/ui/bubbles/bubble_text.h"
#include "core/async/clock.h"
#include "core/async/clock_timer.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/cache/file_cache.h"
#include "core/cache/network_image_cache.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/haptics.h"
#include "media/ui/video_surface.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// As large as the navigator lets a dialog be.
constexpr QSize kViewerSize(560, 720);

// The pill lies over the video surface too, so it is a child drawn last.
class CountdownPill : public QWidget
{
public:
    // The pill keeps no count of its own. It asks the viewer for the text at each paint, so a
    // repaint is enough to show a new number.
    explicit CountdownPill(OneTimeMediaViewer *viewer)
        : QWidget(viewer)
        , m_viewer(viewer)
    {
        // The widget has a fixed width that can exceed the pill drawn in it, so clicks have to
        // pass through to what lies below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFont font = BubbleText::font(13, true);
        const QString text = m_viewer->pillText();
        const double textWidth = QFontMetricsF(font).horizontalAdvance(text);
        // Left padding 14, icon 16, gap 8, the text, right padding 14: a text 200 wide gives a
        // pill of 252. The offset of 4 leaves a rim for the shadow, which ends at 4 + 36 + 2 = 42,
        // inside the widget's height of 48.
        const QRectF pill(4, 4, 14 + 16 + 8 + textWidth + 14, 36);
        QPainterPath shadow;
        shadow.addRoundedRect(pill.translated(0, 2), 20, 20);
        painter.fillPath(shadow, QColor(0, 0, 0, 60));
        QPainterPath path;
        path.addRoundedRect(pill, 20, 20);
        painter.fillPath(path, withOpacity(QColor(0xE5, 0x39, 0x35), 0.85));
        BubbleText::drawIcon(painter, QRectF(pill.left() + 14, pill.center().y() - 8, 16, 16),
            MaterialIcons::timer, Qt::white);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(pill.left() + 14 + 16 + 8, pill.top(), textWidth + 2, pill.height()),
            Qt::AlignVCenter | Qt::AlignLeft, text);
    }

private:
    OneTimeMediaViewer *m_viewer;
};

} // namespace

OneTimeMediaViewer::OneTimeMediaViewer(
    BubbleServices services, ChatProvider *chat, qint64 messageId, QString url, bool video, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_chat(chat)
    , m_messageId(messageId)
    , m_url(std::move(url))
    , m_video(video)
    , m_timer(services.clock.createTimer(this))
{
    setObjectName(QStringLiteral("OneTimeMediaViewer"));
    // Without a focus policy the viewer could not take the keyboard focus, and keyPressEvent()
    // would have no keys to swallow.
    setFocusPolicy(Qt::StrongFocus);
    // One timer delivers the whole countdown, so it has to repeat until it is stopped.
    m_timer->setSingleShot(false);
    connect(m_timer, &ClockTimer::timeout, this, &OneTimeMediaViewer::onViewerTick);
    // The count starts with the viewer.
    m_timer->start(1000);

    if (m_video) {
        m_surface = new VideoSurface(m_url, this);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_surface);
    } else {
        // Memory only: the unblurred picture never reaches a disk.
        m_services.images.request(m_url, pictureSize(), NetworkImageCache::Storage::MemoryOnly);
        // The cache's signals carry a url, so other pictures' results are filtered out here. A
        // failure repaints too, or the loading arc would stay in place of the broken-picture icon.
        auto repaint = [this](const QString &url) {
            if (url == m_url)
                update();
        };
        connect(&m_services.images, &NetworkImageCache::imageLoaded, this, repaint);
        connect(&m_services.images, &NetworkImageCache::imageFailed, this, repaint);
    }
    // 20 from the left and from the top, over the picture.
    auto *pill = new CountdownPill(this);
    // onViewerTick() finds the pill by this name, so the two strings must stay equal.
    pill->setObjectName(QStringLiteral("countdownPill"));
    // The pill is painted at (4, 4) inside its widget, so the widget itself starts at 16 to put
    // the visible edge at 20.
    pill->setGeometry(20 - 4, 20 - 4, 360, 48);
    pill->raise();
}

OneTimeMediaViewer::~OneTimeMediaViewer() = default;

// The size is in device pixels: at a ratio of 2 the viewer asks for 1120 by 1440. The request in
// the constructor and the lookup in paintEvent() both come through here, so they name the same
// size while the ratio stays the same.
QSize OneTimeMediaViewer::pictureSize() const
{
    const double ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    return kViewerSize * ratio;
}

QString OneTimeMediaViewer::pillText() const
{
    return QStringLiteral("Исчезнет через: %1 сек").arg(m_secondsLeft);
}

bool OneTimeMediaViewer::isTimerRunning() const
{
    return m_timer->isActive();
}

// Counting from 10, nine ticks bring the number down to 1 and the tenth ends the viewing, so the
// pill never shows 0.
void OneTimeMediaViewer::onViewerTick()
{
    if (m_secondsLeft <= 1) {
        // Stopped before finish() starts: that coroutine waits on the chat, and a further tick
        // during the wait would start a second burn.
        m_timer->stop();
        detach(finish(), QStringLiteral("OneTimeMediaViewer: burn"));
        return;
    }
    --m_secondsLeft;
    update();
    if (QWidget *pill = findChild<QWidget *>(QStringLiteral("countdownPill")))
        pill->update();
}

QCoro::Task<void> OneTimeMediaViewer::finish()
{
    // Everything the steps need, taken before the viewer goes; guarded, as
    // the chat (and, in tests, the whole context) may go during the waits.
    QPointer<ChatProvider> chat = m_chat;
    QPointer<FileCache> files = &m_services.files;
    QPointer<NetworkImageCache> images = &m_services.images;
    const qint64 id = m_messageId;
    const QString url = m_url;

    // The surface is a child of the viewer, so it has to be released while the viewer still
    // exists, and before the cached file is removed below.
    if (m_surface)
        m_surface->release();
    // From here on the viewer may be destroyed, so the remaining steps use the local copies and no
    // members.
    if (Navigator *navigator = Navigator::of(this))
        navigator->closeOverlay(this);

    // If the chat is already gone the burn is skipped, but the caches are still cleared.
    if (chat)
        co_await chat->burnMessage(id);

    try {
        if (files)
            files->removeFile(url);
    } catch (const std::exception &error) {
        qCWarning(lcConversation).noquote()
            << QStringLiteral("Ошибка физического стирания кэш-файла: ") + QString::fromUtf8(error.what());
    }
    if (images)
        images->forget(url);

    // Tested again, because the chat can be destroyed while the burn is awaited.
    if (chat)
        co_await chat->refreshMessages();
}

QCoro::Task<void> OneTimeMediaViewer::run(OneTimeMediaViewer *viewer, QPointer<QWidget> host)
{
    Navigator *navigator = host ? Navigator::of(host) : nullptr;
    if (!navigator || !viewer) {
        // A viewer that cannot be shown gets no owner from the navigator, so it is deleted here.
        // For a null viewer the delete does nothing.
        delete viewer;
        co_return;
    }
    // Taken before the wait, since afterwards the raw pointer alone cannot tell whether the viewer
    // still exists.
    const LifeGuard guard(viewer);
    // Not dismissible: Escape and taps outside do nothing; only the timer closes it.
    co_await navigator->showDialog(viewer, false);
    // Closed by any other way (the window went): no tick runs after it.
    if (guard.alive()) {
        // A tick after such a close would reach finish() and burn a message whose countdown was
        // cut short. After a full countdown the timer is already stopped and this changes nothing.
        viewer->m_timer->stop();
        if (viewer->m_surface)
            viewer->m_surface->release();
    }
}

// An ignored key event travels on to the parent widget; accepting it without acting ends it here.
void OneTimeMediaViewer::keyPressEvent(QKeyEvent *event)
{
    // Nothing closes it early: Escape included.
    event->accept();
}

// A video is left to its surface. A picture is in one of three states, loaded, failed or still
// loading, and the cache signals connected in the constructor trigger the repaint that moves it
// from one to the next.
void OneTimeMediaViewer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_video) {
        painter.fillRect(rect(), Qt::black);
        const QImage image = m_services.images.peek(m_url, pictureSize());
        if (!image.isNull()) {
            // The whole picture is kept visible: an image of 1000 by 500 in a widget of 560 by 720
            // becomes 560 by 280, with 220 of black above and below.
            const QSizeF shown = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF((width() - shown.width()) / 2, (height() - shown.height()) / 2,
                                  shown.width(), shown.height()),
                image);
        } else if (m_services.images.hasFailed(m_url)) {
            BubbleText::drawIcon(painter, QRectF(width() / 2.0 - 32, height() / 2.0 - 32, 64, 64),
                MaterialIcons::brokenImage, QColor(158, 158, 158));
        } else {
            painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
            const QPointF c = QRectF(rect()).center();
            // Qt counts arcs in sixteenths of a degree, and a negative span runs clockwise: from
            // twelve o'clock round to nine, leaving the upper left quarter open.
            painter.drawArc(QRectF(c.x() - 16, c.y() - 16, 32, 32), 90 * 16, -270 * 16);
        }
    }
}

// --- the text reader ---

OneTimeTextViewer::OneTimeTextViewer(const QString &text, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("OneTimeTextViewer"));
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    auto *titleRow = new QHBoxLayout;
    auto *icon = new QLabel(QString(QChar(MaterialIcons::whatshot)), this);
    icon->setFont(AppTheme::iconFont(28));
    icon->setStyleSheet(QStringLiteral("color: #E53935;"));
    auto *title = new QLabel(QStringLiteral("Секретное сообщение"), this);
    title->setFont(BubbleText::font(18, true));
    title->setStyleSheet(QStringLiteral("color: white;"));
    titleRow->addWidget(icon);
    titleRow->addWidget(title, 1);
    layout->addLayout(titleRow);

    auto *body = new QLabel(text, this);
    body->setObjectName(QStringLiteral("oneTimeText"));
    body->setWordWrap(true);
    // Message text is shown literally; with automatic detection, markup typed into it would be
    // rendered.
    body->setTextFormat(Qt::PlainText);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->setFont(BubbleText::font(15));
    body->setStyleSheet(QStringLiteral("color: white; line-height: 145%;"));
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(body);
    // The label follows the width of the scroll area, so its lines wrap to the dialog and a long
    // text scrolls downwards.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    scroll->setMaximumHeight(360);
    layout->addWidget(scroll, 1);

    auto *button = new QPushButton(QStringLiteral("Закрыть и сжечь навсегда"), this);
    button->setObjectName(QStringLiteral("burnButton"));
    button->setFont(BubbleText::font(14, true));
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: #E53935; border-radius: 12px;"
                       " padding: 12px; }"));
    // The haptic is detached, so closing does not wait for it. Nothing is burned here: that
    // happens in run() once the dialog is gone.
    connect(button, &QPushButton::clicked, this, [this] {
        detach(hapticConfirm(), QStringLiteral("OneTimeTextViewer: haptic"));
        close();
    });
    layout->addWidget(button);
}

// Hides QWidget::close(), which is not virtual, so a call through a QWidget pointer would bypass
// the navigator.
void OneTimeTextViewer::close()
{
    if (Navigator *navigator = Navigator::of(this))
        navigator->closeOverlay(this);
}

void OneTimeTextViewer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OneTimeTextViewer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The inset is half of the 1.5 pen, which keeps the stroke inside the widget instead of cut at
    // its edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 24, 24);
    painter.fillPath(path, QColor(0x0F, 0x0F, 0x0F));
    painter.setPen(QPen(QColor(0xE5, 0x39, 0x35), 1.5));
    painter.drawPath(path);
}

// The message id is passed on its own, so nothing has to be read from the viewer after the dialog
// closes.
QCoro::Task<void> OneTimeTextViewer::run(
    OneTimeTextViewer *viewer, QPointer<QWidget> host, QPointer<ChatProvider> chat, qint64 messageId)
{
    Navigator *navigator = host ? Navigator::of(host) : nullptr;
    if (!navigator || !viewer) {
        // The text was not shown in this case, so the return comes before the burn and the message
        // stays.
        delete viewer;
        co_return;
    }
    // Taps outside do not close it; Escape is the viewer's own, and burns.
    co_await navigator->showDialog(viewer, false);
    // However it closed: burned first, so that the refresh cannot bring it back.
    if (chat)
        co_await chat->burnMessage(messageId);
    if (chat)
        co_await chat->refreshMessages();
}
