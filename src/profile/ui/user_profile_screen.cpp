/*
 * Shows a user's profile as one of three stacked pages: a progress ring, an error or the content.
 * The state lives in the view object; its changed() signal runs refresh(), which picks the page
 * and, for the content, rebuilds the whole column from the view. The header paints its pictures
 * from the image cache and repaints when one arrives. The title bar lies outside the scrolled
 * column and is placed by hand. Actions that open or close pages look up the Navigator at the
 * moment of the click, since there may be none.
 */
#include "profile/ui/user_profile_screen.h"

#include "core/app/app_context.h"
#include "core/app/core_routes.h"
#include "core/app/haptics.h"
#include "core/app/open_shared_file.h"
#include "core/app/screen_registry.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/cache/network_image_cache.h"
#include "core/net/api_client.h"
#include "core/net/json_util.h"
#include "core/store/media_items.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/card.h"
#include "core/ui/widgets/clear_layout.h"
#include "core/ui/widgets/icon_button.h"
#include "core/ui/widgets/icon_label.h"
#include "core/ui/widgets/letter_avatar.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/progress_ring.h"
#include "core/ui/widgets/pull_to_refresh.h"
#include "core/ui/widgets/shared_file_row.h"
#include "core/ui/widgets/themed_label.h"
#include "core/ui/widgets/top_app_bar.h"
#include "groups/ui/group_media_grid.h"
#include "media/media_routes.h"
#include "profile/profile_log.h"
#include "profile/ui/circle_button.h"
#include "profile/ui/segmented_switch.h"
#include "profile/user_profile_screen_view.h"

#include <QClipboard>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

constexpr int kHeaderHeight = 250;
constexpr int kBannerHeight = 200;
constexpr int kAvatarRadius = 50;
constexpr int kAvatarRing = 4;
constexpr int kAvatarLeft = 20;
constexpr int kSendButtonHeight = 50;
constexpr int kTitleButtonSide = 40;
const QColor kBotPurple(0x7E, 0x57, 0xC2);

// QLabel guesses by default whether a text is rich text. Names and statuses are typed by users, so
// "<b>x</b>" has to appear as those characters and not as bold type.
QLabel *plainLabel(const QString &text, const TextStyle &style, const QColor &colour, QWidget *parent)
{
    QLabel *label = themedLabel(text, style, colour, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A text cut to `lines` lines of `width` with an ellipsis at the end.
QString elideLines(const QString &text, const QFont &font, int width, int lines)
{
    const QFontMetrics metrics(font);
    // Characters narrower than a few pixels cannot fill the lines, so what
    // lies beyond never shows; cutting it first keeps the measuring short for
    // a name of thousands of characters (zero-width direction marks among them).
    const qsizetype visible = qMax(qsizetype(64), qsizetype(lines) * width / 3);
    // Two lines of 300 pixels put the cut at 200 characters; the floor of 64 covers narrow widths.
    // The ellipsis added here marks the cut even if the measuring below removes nothing.
    const QString shown = text.size() > visible ? text.left(visible) + QChar(0x2026) : text;
    // elidedText() measures a single line, so the lines are treated as one strip of lines * width.
    // Word wrapping leaves line ends unfilled, and two average characters are held back for that.
    // This is an estimate, not an exact fit. The lower bound of 1 keeps the width positive when
    // the label is very narrow.
    return metrics.elidedText(shown, Qt::ElideRight, qMax(1, lines * width - metrics.averageCharWidth() * 2));
}

// Draws the picture of `url` cropped to fill `box`, once the cache has it.
bool paintCover(QPainter &p, NetworkImageCache &images, const QString &url, const QRectF &box)
{
    // A picture that has failed is not requested again from here, or each repaint would ask for it
    // once more. False tells the caller to paint its substitute.
    if (url.isEmpty() || images.hasFailed(url))
        return false;
    const QImage image = images.peek(url, box.size().toSize());
    if (image.isNull()) {
        // The substitute is painted for now. The header listens for imageLoaded and repaints, and
        // peek() is then tried again.
        images.request(url, box.size().toSize());
        return false;
    }
    // The picture is enlarged or reduced until it covers the box, keeping its proportions. A
    // 400x200 picture in a 100x100 box becomes 200x100 and, being centred, hangs over by 50 on the
    // left and right. The caller has to set a clip to hide that overhang.
    const QSizeF shown = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(box.center() - QPointF(shown.width() / 2, shown.height() / 2), shown), image);
    return true;
}

// The header: the banner (or a gradient with a large icon) and, over its
// lower left corner, the avatar with a ring in the page's colour.
class ProfileHeader : public QWidget
{
public:
    // The letter is worked out once, because a header is not updated in place: rebuildContent()
    // makes a new one with the current name and addresses.
    ProfileHeader(NetworkImageCache &images, QString bannerUrl, QString avatarUrl, QString name, QWidget *parent)
        : QWidget(parent)
        , m_images(images)
        , m_bannerUrl(std::move(bannerUrl))
        , m_avatarUrl(std::move(avatarUrl))
        , m_letter(letterAvatarText(name))
    {
        setObjectName(QStringLiteral("profileHeader"));
        setFixedHeight(kHeaderHeight);
        // The signal names the picture that was loaded, which may belong to another widget, so
        // only the header's own two addresses cause a repaint.
        connect(&m_images, &NetworkImageCache::imageLoaded, this, [this](const QString &url) {
            if (url == m_bannerUrl || url == m_avatarUrl)
                update();
        });
        connect(&m_images, &NetworkImageCache::imageFailed, this, [this](const QString &url) {
            if (url == m_bannerUrl || url == m_avatarUrl)
                update();
        });
    }

    // The avatar with its ring stands on the header's bottom edge. Its side is 2 * (50 + 4) = 108,
    // so it starts at 250 - 108 = 142, covers the lowest 58 pixels of the banner and reaches 50
    // below it.
    QRect avatarRect() const
    {
        const int side = 2 * (kAvatarRadius + kAvatarRing);
        return QRect(kAvatarLeft, height() - side, side, side);
    }

protected:
    // Painted from back to front: banner, shadow, ring, then the face. Each later layer covers
    // part of the earlier ones, so the order matters.
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        const ColorScheme &c = theme.scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF banner(0, 0, width(), kBannerHeight);
        // The clip trims the overhang of the cropped picture. It has to be undone by the restore()
        // below, or the part of the avatar under the banner would be cut off.
        p.save();
        p.setClipRect(banner);
        if (!paintCover(p, m_images, m_bannerUrl, banner)) {
            QLinearGradient gradient(banner.topLeft(), banner.bottomRight());
            gradient.setColorAt(0, c.primary);
            gradient.setColorAt(1, c.tertiary);
            p.fillRect(banner, gradient);
            paintIcon(p, banner, MaterialIcons::person, 96, withOpacity(c.onPrimary, 0.35));
        }
        p.restore();

        const QRectF ring = QRectF(avatarRect());
        // A soft shadow under the ring.
        for (int i = 4; i > 0; --i) {
            // Four faint ellipses, the largest first, lie over each other. Close to the ring all
            // four add up, at the outer rim there is just one, so the shadow fades outwards. The
            // added 3 shifts it down.
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 10));
            p.drawEllipse(ring.adjusted(-i, -i + 3, i, i + 3));
        }
        // The ring is a full disc; the face painted over its middle leaves a border of 4 pixels.
        // The pen is still off from the loop above, so the disc gets no outline.
        p.setBrush(theme.brightness() == Brightness::dark ? QColor::fromRgba(AppTheme::kDarkPageBackground)
                                                          : c.surface);
        p.drawEllipse(ring);
        const QRectF face = ring.adjusted(kAvatarRing, kAvatarRing, -kAvatarRing, -kAvatarRing);
        QPainterPath circle;
        circle.addEllipse(face);
        p.save();
        // Makes both the picture and the plain substitute round, as each of them is drawn as a
        // rectangle.
        p.setClipPath(circle);
        if (!paintCover(p, m_images, m_avatarUrl, face)) {
            p.fillRect(face, c.primaryContainer);
            QFont font = AppTheme::font(theme.text().displaySmall);
            font.setBold(true);
            p.setFont(font);
            p.setPen(c.onPrimaryContainer);
            p.drawText(face, Qt::AlignCenter, m_letter);
        }
        p.restore();
    }

private:
    // Borrowed, not owned: the cache has to outlive the header.
    NetworkImageCache &m_images;
    QString m_bannerUrl;
    QString m_avatarUrl;
    QString m_letter;
};

// The "BOT" mark beside a bot's name.
QLabel *botBadge(QWidget *parent)
{
    auto *badge = new QLabel(QStringLiteral("BOT"), parent);
    badge->setObjectName(QStringLiteral("botBadge"));
    badge->setStyleSheet(QStringLiteral("QLabel { color: white; background: %1; border-radius: 6px; padding: 2px 6px;"
                                        " font-weight: bold; font-size: 11px; }")
                             .arg(kBotPurple.name()));
    return badge;
}

} // namespace

// The pages are built before the first refresh(), which reaches into them, and the signals are
// connected before load() starts, so that nothing it reports is missed. The view is a child of the
// screen and is destroyed with it.
UserProfileScreen::UserProfileScreen(AppContext &context, qint64 userId, qint64 myId, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_view(new UserProfileScreenView(context, userId, myId, this))
{
    setObjectName(QString(UserProfileRoute::name));
    // A screen without a navigator above it counts as not shown. The check is a callback because
    // the answer changes during the screen's life.
    m_view->setShownCheck([this] { return Navigator::of(this) != nullptr; });
    m_pages = new QStackedLayout(this);
    m_loadingPage = buildLoadingPage();
    m_errorPage = buildErrorPage();
    m_contentPage = buildContentPage();
    m_pages->addWidget(m_loadingPage);
    m_pages->addWidget(m_errorPage);
    m_pages->addWidget(m_contentPage);
    connect(m_view, &UserProfileScreenView::changed, this, &UserProfileScreen::refresh);
    connect(m_view, &UserProfileScreenView::snackRequested, this,
        [this](const QString &text, bool isError) { showSnack(this, text, isError); });
    // Picks a page at once, without waiting for the load started below.
    refresh();
    detach(load(), QStringLiteral("UserProfileScreen: load"));
}

UserProfileScreen::~UserProfileScreen() = default;

// Shared by the constructor and the pull gesture. It only hands on the view's task; the page
// changes through the changed() signal, not through the result of this call.
QCoro::Task<void> UserProfileScreen::load()
{
    return m_view->load();
}

QWidget *UserProfileScreen::buildLoadingPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("loadingPage"));
    auto *column = new QVBoxLayout(page);
    column->addWidget(new ProgressRing(36, page), 0, Qt::AlignCenter);
    return page;
}

// Has an app bar of its own, because the floating title bar belongs to the content page. The texts
// are translated once here; refresh() merely switches to this page and does not rebuild it.
QWidget *UserProfileScreen::buildErrorPage()
{
    const AppTheme &theme = AppTheme::current();
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("errorPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new TopAppBar(m_view->translated("profile"), page));
    QLabel *text = plainLabel(m_view->translated("error"), theme.text().bodyLarge, theme.scheme().onSurface, page);
    text->setObjectName(QStringLiteral("errorText"));
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text, 1);
    return page;
}

// Builds only the lasting frame: the scroll area, an empty column and the title bar.
// rebuildContent() fills the column, so whatever must survive a refresh belongs here and not
// there.
QWidget *UserProfileScreen::buildContentPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("contentPage"));
    // The page gets no layout, since the title bar has to overlap the scroll area. resizeEvent()
    // and refresh() set the geometry of both.
    m_scroll = new QScrollArea(page);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // Content wider than the viewport could not be scrolled to with a bar, which is why the long
    // labels in rebuildContent() give up their own width.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *inner = new QWidget;
    inner->setAutoFillBackground(false);
    m_content = new QVBoxLayout(inner);
    m_content->setContentsMargins(0, 0, 0, 24);
    m_content->setSpacing(12);
    m_scroll->setWidget(inner);
    m_pull = new PullToRefresh(m_scroll, m_context.clock(), [this]() { return load(); });

    // The title bar lies over the content: the banner shows through it.
    m_titleBar = new QWidget(page);
    m_titleBar->setObjectName(QStringLiteral("titleBar"));
    auto *row = new QHBoxLayout(m_titleBar);
    row->setContentsMargins(12, 12, 12, 12);
    auto *back = new CircleButton(MaterialIcons::arrowBack, kTitleButtonSide, m_titleBar);
    back->setObjectName(QStringLiteral("backButton"));
    // A half-transparent black disc behind a white icon keeps the button readable over both light
    // and dark banners.
    back->setLook(MaterialIcons::arrowBack, QColor(0, 0, 0, 90), Qt::white);
    back->setToolTip(QStringLiteral("Назад"));
    // Removes this very page instead of whichever is on top. The navigator is looked up on the
    // click, as the screen may not have been inside one when it was built.
    connect(back, &QAbstractButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->removePage(this);
    });
    auto *copy = new CircleButton(MaterialIcons::link, kTitleButtonSide, m_titleBar);
    copy->setObjectName(QStringLiteral("titleCopyButton"));
    copy->setLook(MaterialIcons::link, QColor(0, 0, 0, 90), Qt::white);
    connect(copy, &QAbstractButton::clicked, this, [this] { copyLink(false); });
    row->addWidget(back);
    row->addStretch(1);
    row->addWidget(copy);
    return page;
}

// Stands in for the layout the content page lacks. The bar's height is its button plus the row's
// margins, 40 + 12 + 12 = 64. Raising it keeps it above the scroll area, where it can be seen and
// clicked.
void UserProfileScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_scroll)
        m_scroll->setGeometry(m_contentPage->rect());
    if (m_titleBar) {
        m_titleBar->setGeometry(0, 0, m_contentPage->width(), kTitleButtonSide + 24);
        m_titleBar->raise();
    }
}

// The order of the tests matters: while loading, the ring is shown even if a profile is already
// there, and only a finished load without a profile counts as an error. The content is rebuilt
// before its page is shown, so the old content does not appear first.
void UserProfileScreen::refresh()
{
    if (m_view->isLoading()) {
        m_pages->setCurrentWidget(m_loadingPage);
        return;
    }
    if (!m_view->shownProfile()) {
        m_pages->setCurrentWidget(m_errorPage);
        return;
    }
    rebuildContent();
    m_pages->setCurrentWidget(m_contentPage);
    // The same placement as in resizeEvent(), repeated because no resize need follow when the
    // content page becomes current.
    m_scroll->setGeometry(m_contentPage->rect());
    m_titleBar->setGeometry(0, 0, m_contentPage->width(), kTitleButtonSide + 24);
    m_titleBar->raise();
}

// Throws the whole column away and builds it again from the view, so no label has to be updated
// singly. Of the new widgets only the tab body is remembered in a member; pointers to the others
// must not be kept across a refresh. Needs the frame from buildContentPage().
void UserProfileScreen::rebuildContent()
{
    const UserProfileScreenView &v = *m_view;
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    QWidget *inner = m_scroll->widget();
    clearLayout(m_content);
    // The old tab body belonged to the layout just cleared, so the pointer is dropped until the
    // new one is made below.
    m_tabBody = nullptr;

    auto *header = new ProfileHeader(m_context.imageCache(), v.bannerUrl(), v.avatarUrl(), v.shownName(), inner);
    // The hero tag names the avatar, though no flight carries it.
    auto *avatar = new QWidget(header);
    avatar->setObjectName(QStringLiteral("avatar_") + QString::number(v.userId()));
    // The widget is an empty marker over the avatar, which the header paints itself, so mouse
    // events pass through it.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    avatar->setGeometry(header->avatarRect());
    m_content->addWidget(header);

    auto *body = new QWidget(inner);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 0, 20, 0);
    column->setSpacing(12);
    // The 40 stands for the column's side margins of 20 each: a screen 400 wide leaves 360. The
    // floor of 200 gives a usable width when the screen has not yet been given its size.
    const int textWidth = qMax(200, width() - 40);

    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    TextStyle nameStyle = theme.text().headlineSmall;
    nameStyle.weight = QFont::Bold;
    // Created empty and filled two steps later, because the text has to be measured in the font
    // the label really uses. The handle, status and link below are made the same way.
    QLabel *name = plainLabel(QString(), nameStyle, c.onSurface, body);
    name->setObjectName(QStringLiteral("profileName"));
    name->setText(elideLines(v.shownName(), name->font(), textWidth - 60, 2));
    // The 60 pixels held back here and in the cut above leave room beside the name for the bot
    // badge.
    name->setMaximumWidth(textWidth - 60);
    nameRow->addWidget(name);
    if (v.isBot())
        nameRow->addWidget(botBadge(body), 0, Qt::AlignVCenter);
    nameRow->addStretch(1);
    column->addLayout(nameRow);

    if (!v.handle().isEmpty()) {
        QLabel *handle = plainLabel(QString(), theme.text().titleMedium, c.primary, body);
        handle->setObjectName(QStringLiteral("profileHandle"));
        handle->setText(elideLines(QStringLiteral("@") + v.handle(), handle->font(), textWidth, 1));
        handle->setWordWrap(false);
        // With its width ignored, a long handle cannot push the column wider than the viewport.
        // The status, link and bio labels rely on the same policy.
        handle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->addWidget(handle);
    }
    if (!v.statusText().isEmpty()) {
        auto *pill = new Card(withOpacity(c.primary, 0.12), QColor(), 12, body);
        pill->setObjectName(QStringLiteral("statusPill"));
        auto *pillRow = new QHBoxLayout(pill);
        pillRow->setContentsMargins(12, 6, 12, 6);
        QLabel *status = plainLabel(QString(), theme.text().labelLarge, c.primary, pill);
        status->setObjectName(QStringLiteral("statusText"));
        // The 24 is the pill's own left and right margin of 12 each.
        status->setText(elideLines(v.statusText(), status->font(), textWidth - 24, 2));
        status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        status->setMinimumWidth(0);
        pillRow->addWidget(status);
        pill->setMaximumWidth(textWidth);
        // The label's ignored width would let the left-aligned pill shrink to almost nothing, so
        // its least width comes from the measured text plus margins. With 360 available, a text of
        // 100 gives 124, and one of 500 is held at 360.
        pill->setMinimumWidth(qMin(textWidth, QFontMetrics(status->font()).horizontalAdvance(status->text()) + 24));
        column->addWidget(pill, 0, Qt::AlignLeft);
    }
    // Tests whether there is an id at all, not its value. Without one openChat() would have no
    // peer to open.
    if (!v.isOwnProfile() && v.profileId()) {
        auto *send = new MaterialButton(v.translated("send_message"), MaterialButton::Style::filled, body);
        send->setObjectName(QStringLiteral("send_message"));
        send->setIconGlyph(MaterialIcons::chat);
        send->setFixedHeight(kSendButtonHeight);
        send->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(send, &QAbstractButton::clicked, this, &UserProfileScreen::openChat);
        column->addWidget(send);
    }

    // The invite link.
    auto *linkCard = new Card(body);
    linkCard->setObjectName(QStringLiteral("linkCard"));
    auto *linkRow = new QHBoxLayout(linkCard);
    linkRow->setContentsMargins(16, 12, 8, 12);
    auto *linkTexts = new QVBoxLayout;
    linkTexts->setSpacing(4);
    QLabel *caption = plainLabel(
        v.isOwnProfile() ? QStringLiteral("Ваша ссылка-приглашение") : QStringLiteral("Ссылка-приглашение"),
        theme.text().labelMedium, c.onSurfaceVariant, linkCard);
    caption->setObjectName(QStringLiteral("linkCaption"));
    linkTexts->addWidget(caption);
    QLabel *link = plainLabel(QString(), theme.text().bodyLarge, c.primary, linkCard);
    link->setObjectName(QStringLiteral("profileLink"));
    // The 80 covers the card's side margins of 16 and 8 and leaves 56 for the copy button.
    link->setText(elideLines(v.profileLink(), link->font(), textWidth - 80, 2));
    link->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    linkTexts->addWidget(link);
    linkRow->addLayout(linkTexts, 1);
    auto *copy = new IconButton(MaterialIcons::contentCopy, linkCard);
    copy->setObjectName(QStringLiteral("copyLinkButton"));
    copy->setColor(c.primary);
    connect(copy, &QAbstractButton::clicked, this, [this] { copyLink(true); });
    linkRow->addWidget(copy, 0, Qt::AlignVCenter);
    column->addWidget(linkCard);

    // About.
    auto *about = new Card(body);
    about->setObjectName(QStringLiteral("aboutCard"));
    auto *aboutColumn = new QVBoxLayout(about);
    aboutColumn->setContentsMargins(16, 12, 16, 12);
    aboutColumn->setSpacing(6);
    QLabel *aboutTitle = plainLabel(v.translated("about_me").toUpper(), theme.text().labelSmall, c.onSurfaceVariant, about);
    aboutColumn->addWidget(aboutTitle);
    // Shown uncut, unlike the name, handle, status and link, so this card grows with the text.
    QLabel *bio = plainLabel(v.bioText(), theme.text().bodyLarge, c.onSurface, about);
    bio->setObjectName(QStringLiteral("bioText"));
    bio->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    aboutColumn->addWidget(bio);
    column->addWidget(about);

    // The tabs.
    const QList<QJsonObject> media = v.mediaItems();
    const QList<QJsonObject> files = v.fileItems();
    // The captions carry the counts, as in "(3)", and are fixed until the next rebuild. The second
    // list names the tab buttons and has to keep the order of the captions: index 0 is media, as
    // rebuildTab() expects.
    auto *tabs = new SegmentedSwitch(
        { v.translated("media") + QStringLiteral(" (%1)").arg(media.size()),
            v.translated("files") + QStringLiteral(" (%1)").arg(files.size()) },
        { QStringLiteral("mediaTab"), QStringLiteral("filesTab") }, body);
    tabs->setObjectName(QStringLiteral("profileTabs"));
    tabs->setFixedHeight(48);
    // Set before the signal is connected, so that restoring the user's tab cannot call back into
    // the view in the middle of a rebuild.
    tabs->setCurrent(v.selectedTab());
    connect(tabs, &SegmentedSwitch::selected, m_view, &UserProfileScreenView::selectTab);
    column->addWidget(tabs);
    m_content->addWidget(body);

    // A widget of its own, so that rebuildTab() can empty and refill it without touching the cards
    // above.
    m_tabBody = new QWidget(inner);
    m_tabBody->setObjectName(QStringLiteral("tabBody"));
    auto *tabColumn = new QVBoxLayout(m_tabBody);
    tabColumn->setContentsMargins(20, 0, 20, 0);
    tabColumn->setSpacing(0);
    m_content->addWidget(m_tabBody);
    // Takes up the spare height, so a short profile stays at the top instead of being spread out.
    m_content->addStretch(1);
    rebuildTab();
}

// Fills the tab body for the tab selected in the view. It needs the body made by rebuildContent(),
// whose layout is a QVBoxLayout; the cast below does not check this.
void UserProfileScreen::rebuildTab()
{
    const UserProfileScreenView &v = *m_view;
    auto *column = static_cast<QVBoxLayout *>(m_tabBody->layout());
    clearLayout(column);
    // Tab 0 is the media grid; any other value falls through to the list of files. An empty list
    // leaves the body without rows.
    if (v.selectedTab() == 0) {
        auto *grid = new GroupMediaGrid(m_context.imageCache(), m_tabBody);
        grid->setObjectName(QStringLiteral("mediaGrid"));
        grid->setItems(v.mediaItems());
        connect(grid, &GroupMediaGrid::activated, this, &UserProfileScreen::openMediaItem);
        column->addWidget(grid);
        return;
    }
    // Each row's click handler keeps its own copy of the item, because it runs long after the loop
    // and its list are gone.
    for (const QJsonObject &item : v.fileItems())
        column->addWidget(sharedFileRow(item, v.translated("file"), [this, item] { openFileItem(item); }, m_tabBody));
}

// Reads the peer, title and picture from the view at the moment of the click, so the chat opens
// with the current values and not with those from when the button was built.
void UserProfileScreen::openChat()
{
    const std::optional<qint64> peer = m_view->profileId();
    Navigator *navigator = Navigator::of(this);
    if (!peer || !navigator)
        return;
    ChatScreenArguments arguments;
    arguments.peerId = *peer;
    arguments.title = m_view->shownName();
    arguments.avatarUrl = m_view->avatarUrl();
    navigator->push(m_context.screens().create<ChatRoute>(arguments));
}

// A video opens alone in the player. Anything else opens the gallery with the addresses taken from
// the whole media list, starting at the tapped item. An item without an address does nothing.
void UserProfileScreen::openMediaItem(const QJsonObject &item)
{
    Navigator *navigator = Navigator::of(this);
    const QString url = json::textOr(item, QLatin1StringView("file_url"));
    if (!navigator || url.isEmpty())
        return;
    if (isVideoItem(item)) {
        navigator->push(m_context.screens().create<VideoPlayerRoute>(VideoPlayerScreenArguments { url }));
        return;
    }
    // Worked out on each tap from the view's present list, so the start index and the addresses
    // come from the same state.
    const UserProfileScreenView::GalleryStart start = UserProfileScreenView::galleryFor(m_view->mediaItems(), item);
    navigator->push(
        m_context.screens().create<MediaGalleryRoute>(MediaGalleryScreenArguments { start.urls, start.index }));
}

// Only a failure is reported here, as an error message on this screen.
void UserProfileScreen::openFileItem(const QJsonObject &item)
{
    if (!openSharedFile(m_context, item, QString(UserProfileRoute::name)))
        showSnack(this, m_view->translated("error"), true);
}

// Copies the link from the view and not from the label, whose text may have been shortened with an
// ellipsis. Both copy buttons end here; the flag only chooses the feedback: the card's button
// gives a haptic tick and a message in the primary colour, the title bar's the usual success
// message.
void UserProfileScreen::copyLink(bool fromCard)
{
    // Only the copying depends on a clipboard being there; the feedback below does not.
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_view->profileLink());
    if (fromCard) {
        detach(hapticConfirm(), QStringLiteral("UserProfileScreen: haptic"));
        showSnack(this, m_view->translated("link_copied"), AppTheme::current().scheme().primary);
    } else {
        showSuccessSnack(this, m_view->translated("link_copied"));
    }
}
