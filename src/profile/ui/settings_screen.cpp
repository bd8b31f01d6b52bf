/*
 * Shows the settings as one scrolling page that is thrown away and built again whenever its state
 * changes. The view holds the state; its changed signal, a palette change and a switch between
 * narrow and wide layout lead to queueBuild(), which merges them into one build(). Text typed into
 * the personal fields is written straight into the view, so it outlives the widgets. Rows either
 * open a page through open() or start a detached task. Pointers to built widgets are valid only
 * until the next build, and dispose() clears them first.
 */
#include "profile/ui/settings_screen.h"

#include "core/app/app_context.h"
#include "core/app/core_routes.h"
#include "core/app/locale_provider.h"
#include "core/app/screen_registry.h"
#include "core/async/detach.h"
#include "core/cache/network_image_cache.h"
#include "core/net/api_client.h"
#include "core/ui/navigation/close_request.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/settings/desktop_settings_screen.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/form_text_field.h"
#include "core/ui/widgets/haptics.h"
#include "core/ui/widgets/icon_button.h"
#include "core/ui/widgets/icon_label.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/material_switch.h"
#include "core/ui/widgets/progress_ring.h"
#include "core/ui/widgets/scroll_column.h"
#include "core/ui/widgets/settings_row.h"
#include "core/ui/widgets/themed_label.h"
#include "profile/profile_routes.h"
#include "profile/ui/data_management_screen.h"
#include "profile/ui/profile_picture.h"
#include "profile/ui/settings_screen_view.h"
#include "security/ui/recovery_methods_screen.h"
#include "security/ui/sessions_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The banner across the top with the avatar's circle over its lower edge.
class ProfileHeader : public QWidget
{
public:
    ProfileHeader(ProfilePicture *banner, ProfilePicture *avatar, int bannerHeight, int avatarRadius,
        QWidget *parent)
        : QWidget(parent)
        , m_banner(banner)
        , m_avatar(avatar)
        , m_bannerHeight(bannerHeight)
        , m_avatarRadius(avatarRadius)
    {
        // Takes over both pictures, which the caller makes without a parent.
        banner->setParent(this);
        avatar->setParent(this);
        avatar->setFixedSize(2 * avatarRadius, 2 * avatarRadius);
        // The avatar's centre lies on the banner's lower edge, so half of it hangs below. With a
        // banner of 200 and a radius of 50 the header is 250 high, and the avatar spans 150 to
        // 250.
        setFixedHeight(bannerHeight + avatarRadius);
        // The two overlap, so the avatar has to be above the banner to be seen and clicked whole.
        avatar->raise();
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        m_banner->setGeometry(0, 0, width(), m_bannerHeight);
        // Centred by hand, as no layout is used: at a width of 600 and a radius of 50 the left
        // edge is at 250.
        m_avatar->move(width() / 2 - m_avatarRadius, m_bannerHeight - m_avatarRadius);
    }

private:
    ProfilePicture *m_banner;
    ProfilePicture *m_avatar;
    int m_bannerHeight;
    int m_avatarRadius;
};

// Makes one line of the personal card and binds it to a string. The target has to outlive the
// field, because each edit writes through the pointer. An icon of 0 means a field without one.
FormTextField *personalField(QWidget *parent, const QString &name, const QString &label, char16_t icon,
    const QString &text, QString *target)
{
    auto *field = new FormTextField(parent);
    field->setObjectName(name);
    field->setLabel(label);
    if (icon)
        field->setLeadingIcon(icon);
    // Filled in before the connection is made, so setting the first text does not write back to
    // the target.
    field->setText(text);
    QObject::connect(field->editor(), &QLineEdit::textChanged, field, [target](const QString &t) { *target = t; });
    return field;
}

// A card named `name` and the column of its rows: fields inside a margin of
// 16, or entries from edge to edge.
QVBoxLayout *cardRows(QWidget *parent, const QString &name, bool entries)
{
    // Only the column is returned; callers get the card back through its parentWidget().
    auto *card = new SettingsCard(parent);
    card->setObjectName(name);
    auto *rows = new QVBoxLayout(card);
    rows->setContentsMargins(entries ? QMargins(0, 6, 0, 6) : QMargins(16, 16, 16, 16));
    // Entries touch each other because dividers separate them; fields have 12 pixels between them.
    rows->setSpacing(entries ? 0 : 12);
    return rows;
}

} // namespace

SettingsScreen::SettingsScreen(
    AppContext &context, qint64 myId, QString myName, std::function<void()> onLogout, QWidget *parent)
    : QWidget(parent)
    , m_view(new SettingsScreenView(context, myId, std::move(myName), std::move(onLogout), this))
    , m_content(new QWidget(this))
    , m_guard(this)
{
    setObjectName(QStringLiteral("settings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
    // Connected before init(), so a change reported while the loads start is not missed.
    connect(m_view, &SettingsScreenView::changed, this, &SettingsScreen::queueBuild);
    init();
    // Does not wait for the loads: while the view is loading this shows only the progress ring,
    // and a later changed signal brings the full page.
    build();
}

SettingsScreen::~SettingsScreen() = default;

// Starts the loads side by side. Each is detached, so none waits for another and they may end in
// any order.
void SettingsScreen::init()
{
    detach(loadProfile(), QStringLiteral("SettingsScreen: profile"));
    detach(loadDeveloperFlag(), QStringLiteral("SettingsScreen: developer flag"));
    detach(loadVersion(), QStringLiteral("SettingsScreen: version"));
    detach(computeWallpaperTone(), QStringLiteral("SettingsScreen: wallpaper tone"));
}

// Forgets the widgets that build() is about to delete. Without it the next build would ask a
// deleted slider whether it is being dragged.
void SettingsScreen::dispose()
{
    m_nameField = m_handleField = m_bioField = m_statusField = nullptr;
    m_textSizeSlider = nullptr;
}

bool SettingsScreen::shown() const
{
    return Navigator::mounted(m_guard, this);
}

// Merges several requests into one build on the next turn of the event loop: a changed signal and
// a palette change in the same turn cost one rebuild. The delay also matters because a request can
// come from a widget's own signal, and building at once would delete that widget while it is still
// running. The timer is bound to this page and dies with it.
void SettingsScreen::queueBuild()
{
    if (m_buildQueued)
        return;
    m_buildQueued = true;
    QTimer::singleShot(0, this, [this] { build(); });
}

// Takes ownership of the page: it goes to the navigator or, if there is none, is deleted here so
// that it does not leak.
void SettingsScreen::open(QWidget *page)
{
    detach(hapticConfirm(), QStringLiteral("SettingsScreen: haptic"));
    if (Navigator *navigator = Navigator::of(this))
        navigator->push(page);
    else
        delete page;
}

// Turns an image address from the profile into a full one. An empty or malformed address gives
// nullopt, a complete one is returned unchanged, and the rest is joined to the API's base.
std::optional<QUrl> SettingsScreen::resolveImage(const QString &apiBase, const QString &address)
{
    if (address.isEmpty())
        return std::nullopt;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    // Both parts are needed to count as complete. An address with only a scheme or only a host is
    // joined to the base like a path.
    if (!url.scheme().isEmpty() && !url.authority().isEmpty())
        return url;
    QString base = apiBase;
    // Strips every trailing slash so that exactly one ends up at the joint: a base ending in
    // "api/" gives "api/pics/a.png" both for "pics/a.png" and for "/pics/a.png".
    while (base.endsWith(u'/'))
        base.chop(1);
    const QUrl joined(base + (address.startsWith(u'/') ? QString() : QStringLiteral("/")) + address,
        QUrl::StrictMode);
    if (!joined.isValid())
        return std::nullopt;
    return joined;
}

void SettingsScreen::build()
{
    // Cleared first, so a change that comes in during the build can queue another one.
    m_buildQueued = false;
    // A rebuild now would delete the slider under the user's hand. The build is skipped and only
    // noted as owed.
    if (m_textSizeSlider && m_textSizeSlider->isSliderDown()) {
        m_buildAfterDrag = true;
        return;
    }
    // Keep the reader's place across a rebuild (a switch, a picture, the language).
    int scrolled = 0;
    if (auto *area = m_content->findChild<QScrollArea *>())
        scrolled = area->verticalScrollBar()->value();
    // The order matters. The pointers go first, then the layout, since Qt refuses a second layout
    // on a widget that still has one, then the widgets. Only direct children are listed: they
    // delete their own children, so a recursive list would delete those twice.
    dispose();
    delete m_content->layout();
    qDeleteAll(m_content->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));

    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    SettingsScreenView *view = m_view;
    auto text = [view](const char *key) { return view->text(QLatin1String(key)); };

    if (view->isLoading()) {
        auto *center = new QVBoxLayout(m_content);
        auto *ring = new ProgressRing(36, m_content);
        ring->setObjectName(QStringLiteral("settingsLoading"));
        center->addWidget(ring, 0, Qt::AlignCenter);
        // Leaves m_builtWide untouched, which is why resizeEvent() ignores the width while
        // loading.
        return;
    }

    const SettingsLayout layout = SettingsScreenView::buildLayout(width());
    // Remembered so that resizeEvent() can tell a real change of layout from a mere change of
    // width.
    m_builtWide = layout.wide;
    QWidget *column = addScrollColumn(m_content, layout.wide ? SettingsLayout::kMaxWidth : QWIDGETSIZE_MAX,
        QMargins(layout.sideMargin, 0, layout.sideMargin, 60));
    column->setObjectName(QStringLiteral("settingsColumn"));
    auto *rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);

    // The header and the cards are children of the column, so the next build removes them with it.
    rows->addWidget(buildHeader(column, layout.wide));

    TextStyle nameStyle = theme.text().headlineMedium;
    nameStyle.weight = QFont::Bold;
    QLabel *name = themedLabel(view->myName(), nameStyle, c.onSurface, column);
    name->setObjectName(QStringLiteral("myNameLabel"));
    // Plain text, so a name containing tags is not rendered as markup.
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignHCenter);
    rows->addWidget(name);
    if (!view->fields().handle.isEmpty()) {
        QLabel *handle = themedLabel(
            QStringLiteral("@") + view->shownHandle(), theme.text().titleMedium, c.primary, column);
        handle->setObjectName(QStringLiteral("handleLabel"));
        handle->setTextFormat(Qt::PlainText);
        handle->setAlignment(Qt::AlignHCenter);
        rows->addWidget(handle);
    }
    rows->addWidget(buildInviteCard(column));
    rows->addSpacing(8);

    QWidget *personal = section(column, text("personal_data"), buildPersonalDataCard(column));
    QWidget *security = section(column, text("security_privacy_header"), buildSecurityCard(column));
    QWidget *appearance = section(column, text("appearance"), buildAppearanceCard(column));
    // Not wrapped in section(), as it brings two headed sections of its own.
    QWidget *assistant = buildAssistantCard(column);
    // Two columns keep personal data and appearance on the left, security and the assistant on the
    // right. The narrow page stacks the same four boxes in that reading order, the left column
    // first.
    if (layout.wide) {
        auto *columns = new QHBoxLayout;
        columns->setSpacing(20);
        auto *left = new QVBoxLayout;
        auto *right = new QVBoxLayout;
        left->setSpacing(16);
        right->setSpacing(16);
        left->addWidget(personal);
        left->addWidget(appearance);
        // Takes up the spare height, so the cards of the shorter column stay at the top and are
        // not stretched.
        left->addStretch(1);
        right->addWidget(security);
        right->addWidget(assistant);
        right->addStretch(1);
        columns->addLayout(left, 1);
        columns->addLayout(right, 1);
        rows->addLayout(columns);
    } else {
        rows->addWidget(personal);
        rows->addWidget(appearance);
        rows->addWidget(security);
        rows->addWidget(assistant);
    }
    rows->addSpacing(12);

    TextStyle versionStyle = theme.text().labelMedium;
    versionStyle.weight = QFont::Bold;
    QLabel *version = themedLabel(view->versionText(), versionStyle, c.onSurfaceVariant, column);
    version->setObjectName(QStringLiteral("versionText"));
    version->setAlignment(Qt::AlignHCenter);
    rows->addWidget(version);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    auto *logout = new MaterialButton(text("logout"), MaterialButton::Style::tonal, column);
    logout->setObjectName(QStringLiteral("logout"));
    logout->setIconGlyph(MaterialIcons::logout);
    logout->setAccentColor(c.error);
    connect(logout, &QAbstractButton::clicked, this, &SettingsScreen::logout);
    buttons->addWidget(logout);
    auto *deleteAccount = new MaterialButton(text("delete_account"), MaterialButton::Style::tonal, column);
    deleteAccount->setObjectName(QStringLiteral("delete_account"));
    deleteAccount->setIconGlyph(MaterialIcons::deleteOutline);
    // A fixed dark red, so this button does not follow the theme, while the logout button beside
    // it uses the scheme's error colour.
    deleteAccount->setAccentColor(QColor(0xB7, 0x1C, 0x1C));
    connect(deleteAccount, &QAbstractButton::clicked, this,
        [this] { detach(confirmDeleteAccount(), QStringLiteral("SettingsScreen: delete account")); });
    buttons->addWidget(deleteAccount);
    buttons->addStretch(1);
    rows->addLayout(buttons);
    rows->addStretch(1);

    // A small round back button over the content, top left.
    auto *back = new IconButton(MaterialIcons::arrowBack, m_content);
    back->setObjectName(QStringLiteral("backButton"));
    back->setColor(c.onSurface);
    back->move(16, 8);
    back->show(); // in no layout: a rebuild on a shown page must show it itself
    back->raise();
    connect(back, &QAbstractButton::clicked, this, [this] {
        detach(hapticConfirm(), QStringLiteral("SettingsScreen: haptic"));
        requestClose(this);
    });

    // Once the new column has its height.
    if (auto *area = scrolled > 0 ? m_content->findChild<QScrollArea *>() : nullptr)
        QTimer::singleShot(0, area, [area, scrolled] { area->verticalScrollBar()->setValue(scrolled); });
}

QWidget *SettingsScreen::buildHeader(QWidget *column, bool wide)
{
    AppContext &context = m_view->context();
    // Asks for the sizes of the wanted kind, not of the current width: one pixel past the
    // threshold yields the wide measures, 0 the narrow ones.
    const SettingsLayout layout = SettingsScreenView::buildLayout(wide ? SettingsLayout::kWideAbove + 1 : 0);
    auto *banner = new ProfilePicture(ProfilePicture::Shape::banner, MaterialIcons::image);
    banner->setObjectName(QStringLiteral("banner"));
    auto *avatar = new ProfilePicture(ProfilePicture::Shape::circle, MaterialIcons::person);
    avatar->setObjectName(QStringLiteral("avatar"));
    auto *header = new ProfileHeader(banner, avatar, layout.bannerHeight, layout.avatarRadius, column);
    const QString apiBase = context.api().baseAddress();
    // An address that cannot be resolved arrives as nullopt, so the picture gets no source.
    banner->setSource(context.imageCache(), resolveImage(apiBase, m_view->bannerUrl()));
    avatar->setSource(context.imageCache(), resolveImage(apiBase, m_view->avatarUrl()));
    // The flag tells the sheet which picture is meant: false for the banner, true for the avatar.
    connect(banner, &QAbstractButton::clicked, this,
        [this] { detach(showImageSheet(false), QStringLiteral("SettingsScreen: banner sheet")); });
    connect(avatar, &QAbstractButton::clicked, this,
        [this] { detach(showImageSheet(true), QStringLiteral("SettingsScreen: avatar sheet")); });
    return header;
}

// Shows the invite link with a copy button or, while the view has no link, a hint to set a handle
// first and no button.
QWidget *SettingsScreen::buildInviteCard(QWidget *column)
{
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    auto *card = new SettingsCard(column);
    card->setObjectName(QStringLiteral("inviteCard"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(12);
    auto *icon = new IconLabel(MaterialIcons::link, 24, card);
    icon->setColor(c.primary);
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    TextStyle captionStyle = theme.text().labelSmall;
    captionStyle.weight = QFont::Bold;
    texts->addWidget(
        themedLabel(m_view->text(QStringLiteral("my_invite_link")).toUpper(), captionStyle, c.onSurfaceVariant, card));
    const QString link = m_view->inviteLink();
    QLabel *value;
    if (link.isEmpty()) {
        TextStyle italic = theme.text().bodyMedium;
        value = themedLabel(m_view->text(QStringLiteral("set_handle_first")), italic, c.onSurfaceVariant, card);
        // The slant is put on the label's finished font, which keeps the size and weight the theme
        // gave it.
        QFont font = value->font();
        font.setItalic(true);
        value->setFont(font);
    } else {
        value = themedLabel(QString(), theme.text().bodyMedium, c.onSurface, card);
        value->setTextFormat(Qt::PlainText);
        // One line, cut with an ellipsis when the card is narrower.
        value->setMinimumWidth(40);
        // Measured with the label's own font: a link wider than 560 pixels ends in an ellipsis,
        // and the tooltip keeps the whole of it.
        value->setText(value->fontMetrics().elidedText(link, Qt::ElideRight, 560));
        value->setToolTip(link);
    }
    value->setObjectName(QStringLiteral("inviteLink"));
    texts->addWidget(value);
    row->addLayout(texts, 1);
    if (!link.isEmpty()) {
        auto *copy = new IconButton(MaterialIcons::contentCopy, card);
        copy->setObjectName(QStringLiteral("copyInviteLink"));
        copy->setColor(c.primary);
        connect(copy, &QAbstractButton::clicked, this, &SettingsScreen::copyInviteLink);
        row->addWidget(copy);
    }
    return card;
}

// Puts an upper-case heading over a card and returns the box that holds both.
QWidget *SettingsScreen::section(QWidget *column, const QString &header, QWidget *card)
{
    auto *box = new QWidget(column);
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    TextStyle headerStyle { 11.5, QFont::Bold, 1.1 };
    QLabel *label = themedLabel(header.toUpper(), headerStyle, AppTheme::current().scheme().primary, box);
    label->setContentsMargins(8, 0, 8, 0);
    rows->addWidget(label);
    // The card arrives as a child of another widget and moves into the box, so from here on the
    // box owns it.
    card->setParent(box);
    rows->addWidget(card);
    return box;
}

QWidget *SettingsScreen::buildPersonalDataCard(QWidget *column)
{
    QVBoxLayout *rows = cardRows(column, QStringLiteral("personalDataCard"), false);
    QWidget *card = rows->parentWidget();
    // A reference into the view, not a copy: the fields are filled from it and write back to it.
    // That is how unsaved text survives a rebuild caused by, say, a new picture or another
    // language.
    SettingsScreenView::PersonalData &fields = m_view->editedFields();
    auto text = [this](const char *key) { return m_view->text(QLatin1String(key)); };
    m_nameField = personalField(card, QStringLiteral("nameField"), text("name"), MaterialIcons::person,
        fields.name, &fields.name);
    m_handleField = personalField(card, QStringLiteral("handleField"), text("handle"),
        MaterialIcons::alternateEmail, fields.handle, &fields.handle);
    // The 0 leaves this field without a leading icon.
    m_bioField = personalField(card, QStringLiteral("bioField"), text("bio"), 0, fields.bio, &fields.bio);
    m_statusField = personalField(card, QStringLiteral("statusField"), text("status_text"), MaterialIcons::info,
        fields.status, &fields.status);
    for (FormTextField *field : { m_nameField, m_handleField, m_bioField, m_statusField })
        rows->addWidget(field);
    rows->addSpacing(4);
    auto *save = new MaterialButton(text("save_changes"), MaterialButton::Style::filled, card);
    save->setObjectName(QStringLiteral("save_changes"));
    save->setIconGlyph(MaterialIcons::check);
    connect(save, &QAbstractButton::clicked, this,
        [this] { detach(saveProfile(), QStringLiteral("SettingsScreen: save profile")); });
    rows->addWidget(save);
    return card;
}

QWidget *SettingsScreen::buildSecurityCard(QWidget *column)
{
    QVBoxLayout *entries = cardRows(column, QStringLiteral("securityCard"), true);
    QWidget *card = entries->parentWidget();
    AppContext *context = &m_view->context();
    // Copied into each row's callback, which checks it before touching the page, so a click
    // handled after the page is gone does nothing.
    const LifeGuard guard(this);
    auto addRow = [&](const QString &name, SettingsRow *row) {
        // The divider goes before each row but the first, so an optional row can be left out
        // without a doubled or trailing line.
        if (entries->count() > 0)
            entries->addWidget(SettingsCard::divider(card));
        row->setObjectName(name);
        entries->addWidget(row);
    };
    // Adds a row that opens a page. makePage is called at the click, not here, so each opening
    // gets a fresh page and none is made in advance. It is moved into the row's callback because
    // that outlives this method; for the same reason the page makers capture the context pointer
    // by value.
    auto addEntry = [&](const QString &name, const QString &title, char16_t icon, const QString &subtitle,
                        std::function<QWidget *()> makePage) {
        addRow(name,
            new SettingsRow(
                icon, title, subtitle, SettingsRow::chevron(card),
                [this, guard, makePage = std::move(makePage)] {
                    if (guard.alive())
                        open(makePage());
                },
                card));
    };
    // One key serves twice: as the row's object name, which stays the same in each language, and
    // as the lookup for its translated title.
    auto key = [this](const char *k) { return std::pair { QString::fromLatin1(k), m_view->text(QLatin1String(k)) }; };

    auto [privacy, privacyTitle] = key("privacy");
    addEntry(privacy, privacyTitle, MaterialIcons::shield, QString(),
        [context] { return context->screens().create<PrivacySettingsRoute>(); });
    auto [recovery, recoveryTitle] = key("recovery_methods");
    addEntry(recovery, recoveryTitle, MaterialIcons::key, QString(),
        [context] { return new RecoveryMethodsScreen(*context); });
    auto [sessions, sessionsTitle] = key("active_sessions");
    addEntry(sessions, sessionsTitle, MaterialIcons::devices, QString(),
        [context] { return new SessionsScreen(*context); });
    auto [data, dataTitle] = key("data_management");
    addEntry(data, dataTitle, MaterialIcons::storage, m_view->text(QStringLiteral("data_management_desc")),
        [context] { return new DataManagementScreen(*context); });

    // The switch follows the page's state; a click anywhere on the row flips it.
    auto *toggle = new MaterialSwitch(card);
    toggle->setObjectName(QStringLiteral("developerSwitch"));
    toggle->setCheckable(true);
    toggle->setChecked(m_view->isDeveloper());
    // Lets clicks pass through to the row. Otherwise the switch would take them and flip by
    // itself, without the view's state changing.
    toggle->setAttribute(Qt::WA_TransparentForMouseEvents);
    addRow(QStringLiteral("developerMode"),
        new SettingsRow(
            MaterialIcons::code, QStringLiteral("Режим разработчика"),
            QStringLiteral("Активировать нативные инструменты E2E ботов"), toggle,
            [this, guard] {
                // The state is read at the click, so the request is the opposite of what holds
                // then, not of what held when the row was built.
                if (guard.alive())
                    detach(toggleDeveloperMode(!m_view->isDeveloper()), QStringLiteral("SettingsScreen: developer mode"));
            },
            card));
    // Decided at build time: the row comes or goes with the next rebuild after the flag changes.
    if (m_view->isDeveloper())
        addEntry(QStringLiteral("developerPanel"), QStringLiteral("Панель разработчика"), MaterialIcons::smartToy,
            QStringLiteral("Управление вашими E2E ботами (макс. 5)"),
            [context] { return context->screens().create<MyBotsRoute>(); });

    auto [desktop, desktopTitle] = key("desktop_header");
    addEntry(desktop, desktopTitle, MaterialIcons::desktopWindows, QString(),
        [context] { return new DesktopSettingsScreen(*context); });
    // Not an addEntry() row, because it opens a dialog and not a page. It therefore starts the
    // haptic itself, which the other rows get from open().
    auto [password, passwordTitle] = key("change_password_title");
    addRow(password,
        new SettingsRow(
            MaterialIcons::lock, passwordTitle, QString(), SettingsRow::chevron(card),
            [this, guard] {
                if (!guard.alive())
                    return;
                detach(hapticConfirm(), QStringLiteral("SettingsScreen: haptic"));
                detach(showChangePasswordDialog(), QStringLiteral("SettingsScreen: password dialog"));
            },
            card));
    return card;
}

// Stacks two headed cards, the assistant's and the language's, in one box so that build() can
// place them as a single block.
QWidget *SettingsScreen::buildAssistantCard(QWidget *column)
{
    auto *box = new QWidget(column);
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(16);
    AppContext *context = &m_view->context();
    const LifeGuard guard(this);

    QVBoxLayout *twinRows = cardRows(box, QStringLiteral("twinCard"), true);
    QWidget *twinCard = twinRows->parentWidget();
    auto *twin = new SettingsRow(
        MaterialIcons::autoAwesome, m_view->text(QStringLiteral("ai_settings_twin")), QString(),
        SettingsRow::chevron(twinCard),
        [this, guard, context] {
            if (guard.alive())
                open(context->screens().create<AiTwinSettingsRoute>());
        },
        twinCard);
    twin->setObjectName(QStringLiteral("ai_settings_twin"));
    twinRows->addWidget(twin);
    // The card was made as a child of the box; section() moves it under its own heading.
    rows->addWidget(section(box, m_view->text(QStringLiteral("ai_ask_helper")), twinCard));

    QVBoxLayout *languageRows = cardRows(box, QStringLiteral("languageCard"), true);
    QWidget *languageCard = languageRows->parentWidget();
    auto *language = new SettingsRow(
        MaterialIcons::language, m_view->text(QStringLiteral("select_language")),
        context->locale().language().toUpper(), SettingsRow::chevron(languageCard),
        [this, guard] {
            if (guard.alive())
                detach(showLanguageSheet(), QStringLiteral("SettingsScreen: language"));
        },
        languageCard);
    language->setObjectName(QStringLiteral("select_language"));
    languageRows->addWidget(language);
    rows->addWidget(section(box, m_view->text(QStringLiteral("language")), languageCard));
    box->setObjectName(QStringLiteral("assistantCard"));
    return box;
}

void SettingsScreen::changeEvent(QEvent *event)
{
    // Colours are handed to the labels, icons and buttons as they are built, so a repaint would
    // keep the old ones; a new theme needs a rebuild.
    if (event->type() == QEvent::PaletteChange)
        queueBuild();
    QWidget::changeEvent(event);
}

void SettingsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rebuilds only when the width crosses the limit between the narrow and the wide layout. Other
    // changes of size are left to the layouts, so dragging the window's edge does not rebuild the
    // page at each step.
    if (!m_view->isLoading() && SettingsScreenView::buildLayout(width()).wide != m_builtWide)
        queueBuild();
}

void SettingsScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Read from the theme at each paint, so the background follows a theme change even before the
    // queued rebuild runs.
    p.fillRect(rect(), AppTheme::current().pageBackground());
}
