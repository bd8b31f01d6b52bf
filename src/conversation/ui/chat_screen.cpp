/*
 * Lays one chat out as a column of header, banners, topics, pinned message, message list and send
 * area, over a painted wallpaper. The constructor creates the chat provider and the view state and
 * connects the changed signal of both to buildBody(), which creates the widgets on its first run
 * and from then on updates them from those two objects. Dropped files are uploaded and sent one
 * after another. The wallpaper is drawn into a pixmap and copied from there until something it
 * depends on changes. The widgets refer to the provider, so it is deleted after them.
 */
#include "conversation/ui/chat_screen.h"

#include "conversation/chat_provider.h"
#include "conversation/pinned_message_bar_view.h"
#include "conversation/ui/chat_header.h"
#include "conversation/ui/chat_screen_view.h"
#include "conversation/ui/chat_tab_strip.h"
#include "conversation/ui/composer/message_composer.h"
#include "conversation/ui/message_list.h"
#include "conversation/ui/open_interactive_room.h"
#include "conversation/ui/pinned_message_bar.h"
#include "conversation/ui/scroll_down_button.h"
#include "conversation/ui/topic_bar.h"
#include "core/app/app_context.h"
#include "core/app/app_settings_provider.h"
#include "core/app/core_routes.h"
#include "core/app/haptics.h"
#include "core/app/locale_provider.h"
#include "core/app/wide_window.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/net/api_client.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/clear_layout.h"
#include "core/ui/widgets/icon_button.h"
#include "core/ui/widgets/icon_label.h"
#include "core/ui/widgets/material_button.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// What the area above the messages shows. rebuildSummary() keeps the last value to tell whether
// its widgets need replacing.
enum SummaryState { nothing, button, analyzing, card };

// The style names the frame by its object name because QLabel is a QFrame too: a plain QFrame
// selector would draw the border round the labels inside as well. Each caller therefore has to
// pass a name. The colours are written with their alpha.
QFrame *bannerFrame(QWidget *parent, const QString &name)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setAutoFillBackground(true);
    const ColorScheme &colors = AppTheme::current().scheme();
    frame->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
            .arg(name, colors.surfaceContainerHigh.name(QColor::HexArgb),
                colors.outline.name(QColor::HexArgb)));
    return frame;
}

QLabel *boldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

// The tiled pattern under the gradient: small rounded strokes on a
// transparent tile, drawn once.
const QPixmap &patternTile()
{
    // Created on the first call, which happens while painting, because a pixmap needs a running
    // GUI application. A static at namespace scope would be built too early.
    static const QPixmap tile = [] {
        QPixmap pixmap(96, 96);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawEllipse(QPointF(20, 22), 7, 7);
        p.drawLine(QPointF(58, 14), QPointF(78, 30));
        p.drawRoundedRect(QRectF(54, 60, 18, 14), 4, 4);
        // Qt counts arc angles in sixteenths of a degree: this one starts at 30 degrees and sweeps
        // 200.
        p.drawArc(QRectF(10, 62, 22, 22), 30 * 16, 200 * 16);
        return pixmap;
    }();
    return tile;
}

// Decides by the ending alone, whatever its case: "Clip.MP4" is sent as a video, "clip.avi" as a
// plain file.
bool isVideoName(const QString &name)
{
    const QString lower = name.toLower();
    return lower.endsWith(QLatin1String(".mp4")) || lower.endsWith(QLatin1String(".mov"));
}

} // namespace

ChatScreen::ChatScreen(AppContext &context, ChatScreenArguments arguments, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_arguments(std::move(arguments))
{
    setObjectName(QString(ChatRoute::name));
    setAcceptDrops(true);
    ChatProviderOptions options;
    options.groupId = m_arguments.groupId;
    options.isChannel = m_arguments.isChannel;
    options.role = m_arguments.role;
    // Created before the view and the body because buildBody() reads both. It is not given this
    // widget as parent; the destructor deletes it explicitly.
    m_chat = new ChatProvider(context, m_arguments.isGroup, context.session().myId.value_or(0),
        m_arguments.peerId, std::move(options));
    m_view = new ChatScreenView(context, m_arguments, this);
    buildBody();
    // Any change of the chat or the view runs the whole of buildBody() again, so that method has
    // to be cheap and repeatable. The view starts up after both connections are made, and changes
    // it reports from then on reach the screen.
    connect(m_chat, &ChatProvider::changed, this, &ChatScreen::buildBody);
    connect(m_view, &ChatScreenView::changed, this, &ChatScreen::buildBody);
    m_view->startUp();
}

ChatScreen::~ChatScreen()
{
    // The view's loaders stop applying before the parts they feed go; the
    // provider ends its socket subscription and timers.
    m_view->setShown(false);
    // From here on no notification may run buildBody(), which would touch widgets that are about
    // to be deleted.
    disconnect(m_chat, nullptr, this, nullptr);
    disconnect(m_view, nullptr, this, nullptr);
    m_chat->dispose();
    // The parts hold the provider: they go first, then the provider.
    qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    delete m_chat;
}

// Both widgets exist as soon as the constructor has run, since it builds the body.
void ChatScreen::setAnimationsEnabled(bool enabled)
{
    m_list->setAnimationsEnabled(enabled);
    m_scrollDown->setAnimationsEnabled(enabled);
}

// Replaces the strip of an earlier holder; null just removes it. The header keeps a guarded
// pointer, so deleting the strip here leaves nothing dangling there.
void ChatScreen::setTabHolder(ChatTabsProvider *holder)
{
    delete m_tabStrip;
    m_tabStrip = nullptr;
    if (!holder)
        return;
    m_tabStrip = new ChatTabStrip(m_context, *holder, this);
    // Right under the header row, in the hairline's place.
    m_header->setTabStrip(m_tabStrip);
    placeTabStrip();
}

// The width that counts is the window's, not the screen's own, and it can change after the strip
// was made. That is why setting the holder, showing and resizing all come through here.
void ChatScreen::placeTabStrip()
{
    if (m_tabStrip)
        m_tabStrip->setVisible(isWideWindow(window()->width()));
}

QWidget *ChatScreen::buildHeader()
{
    m_header = new ChatHeader(m_context, *m_chat, m_arguments.title, m_arguments.avatarUrl, this);
    return m_header;
}

QWidget *ChatScreen::buildEscalationBanner()
{
    QFrame *frame = bannerFrame(this, QStringLiteral("escalationBanner"));
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 10, 12, 10);
    auto *texts = new QVBoxLayout;
    texts->addWidget(boldLabel(QStringLiteral("ИИ-двойник приостановлен"), frame));
    auto *text = new QLabel(QStringLiteral("Протокол эскалации активен. Вы ведете диалог вручную."), frame);
    text->setWordWrap(true);
    texts->addWidget(text);
    row->addLayout(texts, 1);
    auto *resume = new MaterialButton(QStringLiteral("Вернуть ИИ"), MaterialButton::Style::tonal, frame);
    resume->setObjectName(QStringLiteral("resolveEscalation"));
    connect(resume, &QAbstractButton::clicked, this, [this] {
        detach(m_chat->resolveEscalation(), QStringLiteral("ChatScreen: handing back to the assistant"));
    });
    row->addWidget(resume);
    return frame;
}

namespace {

// The whole banner opens the room, its button as well.
class RoomBanner : public QFrame
{
public:
    using QFrame::QFrame;
    std::function<void()> onTap;

protected:
    // A release outside the banner is not a tap. A click on the button inside is consumed by the
    // button and does not arrive here, so the room is opened once although both run the same
    // function.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QFrame::mouseReleaseEvent(event);
        if (onTap && rect().contains(event->position().toPoint()))
            onTap();
    }
};

} // namespace

QWidget *ChatScreen::buildRoomBanner()
{
    auto *frame = new RoomBanner(this);
    frame->setObjectName(QStringLiteral("roomBanner"));
    const ColorScheme &colors = AppTheme::current().scheme();
    frame->setStyleSheet(QStringLiteral("QFrame#roomBanner { background: %1; border-radius: 12px; }")
                             .arg(colors.primaryContainer.name(QColor::HexArgb)));
    frame->setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 8, 12, 8);
    auto *icon = new IconLabel(MaterialIcons::campaign, 22, frame);
    m_roomText = boldLabel(QString(), frame);
    m_roomText->setObjectName(QStringLiteral("roomBannerText"));
    auto *enter = new MaterialButton(QStringLiteral("Войти"), MaterialButton::Style::filled, frame);
    enter->setObjectName(QStringLiteral("enterRoom"));
    const auto open
        = [this] { detach(openInteractiveRoom(), QStringLiteral("ChatScreen: opening the room")); };
    frame->onTap = open;
    connect(enter, &QAbstractButton::clicked, this, open);
    row->addWidget(icon);
    row->addWidget(m_roomText, 1);
    row->addWidget(enter);
    return frame;
}

QWidget *ChatScreen::buildSummaryArea()
{
    auto *area = new QWidget(m_listArea);
    area->setObjectName(QStringLiteral("summaryArea"));
    m_summaryColumn = new QVBoxLayout(area);
    m_summaryColumn->setContentsMargins(12, 8, 12, 0);
    return area;
}

// An existing summary wins over a running analysis, and that over the offer to summarise, which
// needs at least one message. Called on every update of the body.
void ChatScreen::rebuildSummary()
{
    const std::optional<QString> &summary = m_chat->summary();
    int state = SummaryState::nothing;
    if (summary)
        state = SummaryState::card;
    else if (m_chat->summarizing())
        state = SummaryState::analyzing;
    else if (!m_chat->messageList().isEmpty())
        state = SummaryState::button;
    // The card is rebuilt even in the same state because its text may differ. The other states
    // have fixed content, and leaving them alone keeps, for example, the button from being
    // replaced with each new message.
    if (state == m_summaryState && state != SummaryState::card)
        return;
    m_summaryState = state;
    clearLayout(m_summaryColumn);
    LocaleProvider &locale = m_context.locale();
    switch (state) {
    case SummaryState::card: {
        QFrame *card = bannerFrame(m_summary, QStringLiteral("summaryCard"));
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(12, 8, 8, 12);
        auto *top = new QHBoxLayout;
        top->addWidget(boldLabel(locale.translate(QStringLiteral("ai_summary_title")), card), 1);
        auto *close = new IconButton(MaterialIcons::close, card);
        close->setObjectName(QStringLiteral("closeSummary"));
        connect(close, &IconButton::clicked, this, [this] { m_chat->clearSummary(); });
        top->addWidget(close);
        column->addLayout(top);
        auto *text = new QLabel(*summary, card);
        text->setObjectName(QStringLiteral("summaryText"));
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(text);
        m_summaryColumn->addWidget(card);
        break;
    }
    case SummaryState::analyzing: {
        auto *row = new QHBoxLayout;
        auto *spinner = new QProgressBar(m_summary);
        // An equal minimum and maximum make the bar run as a busy indicator without a percentage.
        spinner->setRange(0, 0);
        spinner->setFixedSize(18, 18);
        spinner->setTextVisible(false);
        auto *label = new QLabel(locale.translate(QStringLiteral("ai_analyzing")), m_summary);
        label->setObjectName(QStringLiteral("summaryAnalyzing"));
        row->addStretch();
        row->addWidget(spinner);
        row->addWidget(label);
        row->addStretch();
        m_summaryColumn->addLayout(row);
        break;
    }
    case SummaryState::button: {
        auto *summarize = new MaterialButton(
            locale.translate(QStringLiteral("ai_summarize_btn")), MaterialButton::Style::tonal, m_summary);
        summarize->setObjectName(QStringLiteral("summarize"));
        summarize->setIconGlyph(MaterialIcons::description);
        connect(summarize, &QAbstractButton::clicked, this,
            [this] { detach(m_chat->summarize(), QStringLiteral("ChatScreen: summary")); });
        m_summaryColumn->addWidget(summarize, 0, Qt::AlignHCenter);
        break;
    }
    default:
        break;
    }
    m_summary->setVisible(state != SummaryState::nothing);
}

QWidget *ChatScreen::buildListArea()
{
    m_listArea = new QWidget(this);
    m_listArea->setObjectName(QStringLiteral("listArea"));
    auto *stack = new QGridLayout(m_listArea);
    stack->setContentsMargins(0, 0, 0, 0);
    // The list is created first because later siblings are stacked above earlier ones; the
    // summary, the busy line and the jump button have to lie over it.
    m_list = new MessageList(m_context, *m_chat, m_listArea);
    m_summary = buildSummaryArea();
    m_busyLine = new QProgressBar(m_listArea);
    m_busyLine->setObjectName(QStringLiteral("busyLine"));
    m_busyLine->setRange(0, 0);
    m_busyLine->setTextVisible(false);
    m_busyLine->setFixedHeight(2);
    // The line lies across the top of the list and must not catch clicks meant for it.
    m_busyLine->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_scrollDown = new ScrollDownButton(m_chat, m_listArea);
    // The list fills the area. Over it lie the summary pill (placed by the
    // list), the busy line and the jump control 16 pixels from the corner,
    // in a cell of its own: no container around it takes the clicks meant
    // for the rows underneath.
    stack->setSpacing(0);
    // The first row and column take all the slack, so the button's cell shrinks to the button and
    // the last row and column stay empty at 16 pixels. In an area of 400x600, a 40x40 button would
    // sit at x 344 and y 544.
    stack->setRowStretch(0, 1);
    stack->setColumnStretch(0, 1);
    stack->setRowMinimumHeight(2, 16);
    stack->setColumnMinimumWidth(2, 16);
    stack->addWidget(m_list, 0, 0, 3, 3);
    m_list->setTopOverlay(m_summary);
    stack->addWidget(m_busyLine, 0, 0, 1, 3, Qt::AlignTop);
    stack->addWidget(m_scrollDown, 1, 1, Qt::AlignRight | Qt::AlignBottom);
    return m_listArea;
}

QWidget *ChatScreen::buildRestrictionBanner()
{
    QFrame *frame = bannerFrame(this, QStringLiteral("restrictionBanner"));
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(16, 14, 16, 14);
    auto *icon = new IconLabel(MaterialIcons::block, 22, frame);
    icon->setObjectName(QStringLiteral("restrictionIcon"));
    m_restrictionText = boldLabel(QString(), frame);
    m_restrictionText->setObjectName(QStringLiteral("restrictionText"));
    row->addWidget(icon);
    row->addWidget(m_restrictionText, 1);
    return frame;
}

// Belongs to no layout, since it covers the whole screen; resizeEvent() gives it its size and
// buildBody() shows and raises it.
QWidget *ChatScreen::buildDropOverlay()
{
    auto *overlay = new QWidget(this);
    overlay->setObjectName(QStringLiteral("dropOverlay"));
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    const ColorScheme &colors = AppTheme::current().scheme();
    QColor veil = colors.surface;
    veil.setAlphaF(0.85);
    overlay->setStyleSheet(
        QStringLiteral("QWidget#dropOverlay { background: %1; }").arg(veil.name(QColor::HexArgb)));
    overlay->setAttribute(Qt::WA_StyledBackground);
    auto *center = new QVBoxLayout(overlay);
    QFrame *card = bannerFrame(overlay, QStringLiteral("dropCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(32, 24, 32, 24);
    column->addWidget(new IconLabel(MaterialIcons::cloudUpload, 48, card), 0, Qt::AlignHCenter);
    column->addWidget(
        boldLabel(QStringLiteral("Перетащите файлы сюда для отправки"), card), 0, Qt::AlignHCenter);
    center->addWidget(card, 0, Qt::AlignCenter);
    overlay->hide();
    return overlay;
}

// The first run creates the widgets, and each run, the first included, then sets their texts and
// visibility. It has to work from any state to any other, as it is not told what changed.
void ChatScreen::buildBody()
{
    // The layout pointer doubles as the mark that the parts exist. Building them once keeps what
    // they hold, such as the list and a half-written message, through later updates.
    if (!m_column) {
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(0);
        m_column->addWidget(buildHeader());
        auto *banners = new QVBoxLayout;
        banners->setContentsMargins(8, 4, 8, 0);
        m_escalation = buildEscalationBanner();
        m_room = buildRoomBanner();
        banners->addWidget(m_escalation);
        banners->addWidget(m_room);
        m_column->addLayout(banners);
        m_topics = new TopicBar(*m_view, *m_chat, m_context.locale(), m_context.clock(), this);
        m_column->addWidget(m_topics);
        m_pinned = new PinnedMessageBar(*m_chat, m_context.locale(), this);
        m_column->addWidget(m_pinned);
        m_column->addWidget(buildListArea(), 1);
        m_sendArea = new QWidget(this);
        m_sendArea->setObjectName(QStringLiteral("sendArea"));
        auto *send = new QVBoxLayout(m_sendArea);
        send->setContentsMargins(0, 0, 0, 0);
        m_restriction = buildRestrictionBanner();
        send->addWidget(m_restriction);
        m_column->addWidget(m_sendArea);
        m_dropOverlay = buildDropOverlay();
    }

    m_escalation->setVisible(m_chat->hasEscalation());

    // A watch party takes precedence when a voice stage is active too; with neither, the text is
    // empty and the banner is hidden.
    QString room;
    if (m_view->watchPartyActive)
        room = QStringLiteral("Идет совместный просмотр (Watch Party)");
    else if (m_view->voiceStageActive)
        room = QStringLiteral("Активна Голосовая Трибуна");
    m_roomText->setText(room);
    m_room->setVisible(!room.isEmpty());

    // A group without topics still shows the bar to those who administer it, while an ordinary
    // member sees it once there is a topic. A chat that is not a group never has it. The contents
    // are rebuilt only when they will be seen.
    const bool topicsShown
        = m_chat->isGroup() && (!m_view->topics.isEmpty() || ChatScreenView::administers(m_chat->role()));
    if (topicsShown)
        m_topics->rebuild();
    m_topics->setVisible(topicsShown);

    m_pinned->setPinned(PinnedMessageBarView::pinnedMessages(m_chat->messageList()));
    rebuildSummary();
    // One line serves two kinds of work: the busy flag, which onFilesDropped() sets during
    // uploads, and the loading of more messages.
    m_busyLine->setVisible(m_chat->busy() || m_chat->loadingMore());

    const ChatScreenView::SendRights rights = ChatScreenView::SendRights::of(*m_chat);
    if (rights.allowed()) {
        m_restriction->hide();
        // Made when sending is first allowed and kept while it stays so. The branch below deletes
        // it, which resets the guarded pointer to null, and this test then makes a new one when
        // the right returns. Text typed before that is gone with the old composer.
        if (!m_composer) {
            m_composer = new MessageComposer(*m_chat, standardComposerHooks(), m_sendArea);
            m_sendArea->layout()->addWidget(m_composer);
        }
        m_composer->show();
    } else {
        // A composer comes back fresh once sending is allowed again.
        delete m_composer.data();
        const QString key = rights.restrictionKey();
        m_restrictionText->setText(m_context.locale().translate(key));
        // The lock marks a restricted user; every other reason gets the block sign.
        if (auto *icon = m_restriction->findChild<IconLabel *>(QStringLiteral("restrictionIcon")))
            icon->setCodePoint(
                key == QLatin1String("user_restricted_access") ? MaterialIcons::lock : MaterialIcons::block);
        m_restriction->show();
    }
    m_dropOverlay->setVisible(m_view->isDraggingFiles);
    // Raised each time it is shown, because children the screen gains after it would otherwise be
    // stacked above it.
    if (m_view->isDraggingFiles)
        m_dropOverlay->raise();
    // Repaints the background in case the view's wallpaper data changed. When nothing did,
    // paintEvent() copies the finished pixmap.
    update();
}

void ChatScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_view->setShown(true);
    placeTabStrip();
}

// The overlay is outside the layout and has to be sized by hand.
void ChatScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_dropOverlay->setGeometry(rect());
    placeTabStrip();
}

// How much black is laid over a wallpaper picture so that the messages stay readable. A picture
// with luminance above 0.5 gets 0.45 in the dark theme and 0.25 in the light one; a darker one
// gets 0.15 and 0.05. Without a picture the result is 0.
double ChatScreen::wallpaperOverlayOpacity() const
{
    const std::optional<QString> path = m_context.appSettings().chatWallpaperPath();
    if (!path || path->isEmpty())
        return 0;
    const bool dark = AppTheme::current().brightness() == Brightness::dark;
    if (m_view->wallpaperLuminance > 0.5)
        return dark ? 0.45 : 0.25;
    return dark ? 0.15 : 0.05;
}

void ChatScreen::paintWallpaper(QPainter &painter)
{
    const bool dark = AppTheme::current().brightness() == Brightness::dark;
    const AppSettingsProvider &settings = m_context.appSettings();
    const std::optional<QString> path = settings.chatWallpaperPath();
    if (path && !path->isEmpty()) {
        // The plain colour goes first: it remains visible when the picture cannot be loaded, or
        // through its transparent parts.
        painter.fillRect(rect(), dark ? QColor(0x0B, 0x0B, 0x0F) : settings.chatWallpaper());
        // The file is read once per path, and a failed load is remembered as well. New contents
        // under the same path are not picked up until the path changes.
        if (m_wallpaperPath != *path) {
            m_wallpaperPath = *path;
            m_wallpaper = QPixmap(*path);
        }
        if (!m_wallpaper.isNull()) {
            // Scaled to cover the screen and centred, cropping the rest: a 1000x500 picture on a
            // 400x600 screen becomes 1200x600 and starts at x = -400.
            const QSize covered = m_wallpaper.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            const QRect target(
                QPoint((width() - covered.width()) / 2, (height() - covered.height()) / 2), covered);
            painter.drawPixmap(target, m_wallpaper);
        }
        QColor veil(Qt::black);
        veil.setAlphaF(wallpaperOverlayOpacity());
        painter.fillRect(rect(), veil);
        return;
    }
    // From here on is the built-in background, painted when no picture is set: a diagonal
    // gradient, three soft glows and the tiled pattern.
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    if (dark) {
        gradient.setColorAt(0, QColor(0x12, 0x12, 0x1C));
        gradient.setColorAt(1, QColor(0x1B, 0x16, 0x2A));
    } else {
        gradient.setColorAt(0, QColor(0xF4, 0xF1, 0xFA));
        gradient.setColorAt(1, QColor(0xE6, 0xEE, 0xF8));
    }
    painter.fillRect(rect(), gradient);
    const ColorScheme &colors = AppTheme::current().scheme();
    const QColor tints[] = { colors.primary, colors.tertiary, colors.secondary };
    const QPointF centers[] = { { 0.2, 0.25 }, { 0.8, 0.45 }, { 0.4, 0.85 } };
    painter.setPen(Qt::NoPen);
    // Centres are fractions of the screen and the radius is 0.35 of its longer side: at 1000x800
    // the first glow sits at (200, 200) with radius 350. Each fades to its own colour at zero
    // alpha, which keeps the hue to the rim.
    for (int i = 0; i < 3; ++i) {
        const QPointF c(centers[i].x() * width(), centers[i].y() * height());
        const double r = 0.35 * std::max(width(), height());
        QRadialGradient glow(c, r);
        QColor inner = tints[i];
        inner.setAlphaF(dark ? 0.18 : 0.12);
        QColor outer = tints[i];
        outer.setAlphaF(0);
        glow.setColorAt(0, inner);
        glow.setColorAt(1, outer);
        painter.setBrush(glow);
        painter.drawEllipse(c, r, r);
    }
    painter.setOpacity(dark ? 0.03 : 0.05);
    painter.drawTiledPixmap(rect(), patternTile());
    // The painter belongs to the caller, so the opacity is put back for whatever is drawn next.
    painter.setOpacity(1);
}

void ChatScreen::paintEvent(QPaintEvent *event)
{
    const AppSettingsProvider &settings = m_context.appSettings();
    const ColorScheme &colors = AppTheme::current().scheme();
    // The key of the cached pixmap. Everything paintWallpaper() depends on has to be in it, or the
    // old picture stays on screen after a change. The luminance is covered through the overlay
    // opacity derived from it.
    const WallpaperLook look { size(), devicePixelRatioF(), AppTheme::current().brightness() == Brightness::dark,
        { colors.primary.rgba(), colors.tertiary.rgba(), colors.secondary.rgba() },
        settings.chatWallpaperPath().value_or(QString()), settings.chatWallpaper().rgba(),
        wallpaperOverlayOpacity() };
    if (m_painted.isNull() || !(look == m_paintedLook)) {
        // The cache is held in device pixels so that it stays sharp: a 400x600 screen at ratio 2
        // needs 800x1200. With the ratio set on the pixmap, paintWallpaper() still works in
        // logical coordinates.
        m_painted = QPixmap(size() * look.pixelRatio);
        m_painted.setDevicePixelRatio(look.pixelRatio);
        m_painted.fill(Qt::transparent);
        QPainter cache(&m_painted);
        paintWallpaper(cache);
        m_paintedLook = look;
    }
    QPainter painter(this);
    const QRect exposed = event->rect();
    // Copies just the exposed part. The target is in logical pixels but the source in the pixmap's
    // own: at ratio 2, an exposed area at (10, 20) of 100x50 is read from (20, 40) as 200x100.
    painter.drawPixmap(exposed, m_painted,
        QRectF(QPointF(exposed.topLeft()) * look.pixelRatio, QSizeF(exposed.size()) * look.pixelRatio));
}

// The flag lives in the view, and emitting its signal is what makes buildBody() show or hide the
// overlay. Setting the same value again returns early and spares a rebuild.
void ChatScreen::setDragging(bool dragging)
{
    if (m_view->isDraggingFiles == dragging)
        return;
    m_view->isDraggingFiles = dragging;
    Q_EMIT m_view->changed();
}

// A drag without addresses is left unaccepted, so no drop follows. Those with addresses are
// accepted even if none is a local file; dropEvent() sorts that out.
void ChatScreen::dragEnterEvent(QDragEnterEvent *event)
{
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    setDragging(true);
}

void ChatScreen::dragLeaveEvent(QDragLeaveEvent *event)
{
    QWidget::dragLeaveEvent(event);
    setDragging(false);
}

void ChatScreen::dropEvent(QDropEvent *event)
{
    QStringList paths;
    // Web addresses are skipped. If nothing local is left, the empty list still goes on, because
    // onFilesDropped() also takes the overlay away.
    for (const QUrl &url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    event->acceptProposedAction();
    detach(onFilesDropped(paths), QStringLiteral("ChatScreen: sending dropped files"));
}

// The list is taken by value, since the caller's copy is gone once the coroutine first suspends.
// The screen may be closed during an upload: all it needs from the screen is therefore fetched
// before the first wait, and nothing of the screen is used after it.
QCoro::Task<void> ChatScreen::onFilesDropped(QStringList paths)
{
    // A drop is not followed by a leave event, so the dragging state has to end here, before the
    // check for an empty list.
    setDragging(false);
    if (paths.isEmpty())
        co_return;
    // Becomes null when the screen's destructor deletes the provider. It is checked after the
    // upload and again after the send, before the provider is next used.
    QPointer<ChatProvider> chat = m_chat;
    ApiClient &api = m_context.api();
    const QString videoText = m_context.locale().translate(QStringLiteral("video_message"));
    const QString video = QStringLiteral("video");
    const QString file = QStringLiteral("file");
    const QString fileMark = QStringLiteral("📁 ");
    chat->setBusy(true);
    // One file at a time, so the messages go out in the order of the drop. A failed upload skips
    // that file and the rest carry on.
    for (const QString &path : paths) {
        const std::optional<QString> url = co_await api.uploadFile(path);
        if (!chat)
            co_return;
        if (!url)
            continue;
        // A video goes out under the translated caption, any other file under its own name, as in
        // "📁 report.pdf".
        const QString name = QFileInfo(path).fileName();
        if (isVideoName(name))
            co_await chat->sendMediaMessage(videoText, *url, video);
        else
            co_await chat->sendMediaMessage(fileMark + name, *url, file);
        if (!chat)
            co_return;
    }
    chat->setBusy(false);
}

QCoro::Task<void> ChatScreen::openInteractiveRoom()
{
    // The screen can be destroyed while the haptic tick is awaited; the guard is asked before any
    // member is read again. The function called afterwards is the free one of the same name, hence
    // the leading colons.
    const LifeGuard guard(this);
    co_await hapticConfirm();
    if (!guard.alive())
        co_return;
    ::openInteractiveRoom(this, m_context, m_arguments.groupId, m_arguments.title);
}
