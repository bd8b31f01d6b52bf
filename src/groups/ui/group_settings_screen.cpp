/*
 * Builds and runs the settings page of one group: avatar, settings, invite link, member list and
 * shared media. The state sits in m_view; edits go to its setters, and its changed() signal leads
 * back to refresh(), which sets texts, visibility and rows from it. The page is one list: its
 * first row carries the header widget, its footer row the leave and delete buttons, and the
 * delegate draws the members between them. Actions that open dialogs or wait for an answer are
 * coroutines, and those that use the screen after a wait check a life guard first.
 */
#include "groups/ui/group_settings_screen.h"

#include "core/app/app_context.h"
#include "core/app/haptics.h"
#include "core/app/locale_provider.h"
#include "core/app/open_shared_file.h"
#include "core/app/screen_registry.h"
#include "core/async/detach.h"
#include "core/cache/network_image_cache.h"
#include "core/net/api_client.h"
#include "core/net/json_util.h"
#include "core/store/media_items.h"
#include "core/ui/navigation/close_request.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/card.h"
#include "core/ui/widgets/clear_layout.h"
#include "core/ui/widgets/confirm_dialog.h"
#include "core/ui/widgets/form_text_field.h"
#include "core/ui/widgets/icon_button.h"
#include "core/ui/widgets/icon_label.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/material_switch.h"
#include "core/ui/widgets/progress_ring.h"
#include "core/ui/widgets/pull_to_refresh.h"
#include "core/ui/widgets/settings_row.h"
#include "core/ui/widgets/shared_file_row.h"
#include "core/ui/widgets/tap_row.h"
#include "core/ui/widgets/themed_label.h"
#include "core/ui/widgets/top_app_bar.h"
#include "groups/group_member_list_model.h"
#include "groups/group_settings_screen_view.h"
#include "groups/groups_routes.h"
#include "groups/ui/add_members_dialog.h"
#include "groups/ui/group_media_grid.h"
#include "groups/ui/group_rights_sheet.h"
#include "groups/ui/join_requests_dialog.h"
#include "groups/ui/mute_member_dialog.h"
#include "media/media_routes.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <functional>

namespace {

// In pixels. The widget is twice this on each side, so 108 by 108.
constexpr int kAvatarRadius = 54;
const QColor kLeaveOrange(0xFF, 0x98, 0x00);
const QColor kGroupPurple(156, 39, 176);

// The group's picture in a circle, or a group icon; with the edit right a
// camera badge on its lower right edge. A click runs `onTap`.
class GroupAvatar : public QWidget
{
public:
    GroupAvatar(NetworkImageCache &images, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , m_images(images)
        , m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("groupAvatar"));
        setFixedSize(2 * kAvatarRadius, 2 * kAvatarRadius);
        // The cache is shared and reports every picture it loads, so other URLs are filtered out.
        // This repaint is what replaces the placeholder icon once the requested picture has
        // arrived.
        connect(&m_images, &NetworkImageCache::imageLoaded, this, [this](const QString &url) {
            if (url == m_url)
                update();
        });
    }

    // No URL and an empty URL both end as an empty m_url, which paints the group icon and requests
    // nothing. `editable` changes only the cursor and the badge; whether a click does anything is
    // decided by `onTap`.
    void set(const std::optional<QString> &url, bool editable)
    {
        m_url = url.value_or(QString());
        m_editable = editable;
        setCursor(editable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme &scheme = AppTheme::current().scheme();
        const QRectF circle(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(scheme.primaryContainer);
        p.drawEllipse(circle);
        // Only looks into the cache, with the same URL and size that the request below uses. A
        // null image means there is nothing to draw yet.
        const QImage image = m_url.isEmpty() ? QImage() : m_images.peek(m_url, size());
        if (!image.isNull()) {
            QPainterPath clip;
            clip.addEllipse(circle);
            // The clip is undone by restore() below; left in place, it would also cut the camera
            // badge, which reaches outside the circle.
            p.save();
            p.setClipPath(clip);
            // Scales so that the shorter side fills the circle and the longer one overhangs, then
            // centres the result. A 200 by 100 picture becomes 216 by 108, and the clip cuts off
            // about 54 pixels on the left and on the right.
            const QSize scaled = image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRect(rect().center() - QPoint(scaled.width() / 2, scaled.height() / 2), scaled), image);
            p.restore();
        } else {
            // Painting starts the load itself, so a picture is fetched only once the avatar is
            // really drawn. The icon stands in until imageLoaded triggers the next paint.
            if (!m_url.isEmpty())
                m_images.request(m_url, size());
            paintIcon(p, circle, MaterialIcons::group, 48, scheme.onPrimaryContainer);
        }
        if (m_editable) {
            // With a width of 108 the badge runs from 74 to 106, which leaves 2 pixels to the edge
            // for its outline.
            const QRectF badge(width() - 34, height() - 34, 32, 32);
            p.setBrush(scheme.primary);
            p.setPen(QPen(scheme.surface, 2));
            p.drawEllipse(badge);
            paintIcon(p, badge, MaterialIcons::cameraAlt, 16, scheme.onPrimary);
        }
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release outside the widget does not count, so the user can drag away to cancel. The
        // last test matters because calling an empty std::function throws.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    // Held by reference: the cache must outlive this widget.
    NetworkImageCache &m_images;
    std::function<void()> m_onTap;
    // Empty when the group has no picture.
    QString m_url;
    bool m_editable = false;
};

// Forces plain text because QLabel otherwise guesses the format: a group or user name such as
// "<b>x</b>" would be shown in bold instead of as typed.
QLabel *plainLabel(const QString &text, const TextStyle &style, const QColor &colour, QWidget *parent)
{
    QLabel *label = themedLabel(text, style, colour, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Takes over `toggle`, which callers may create without a parent, and makes it a child of the row.
// An empty subtitle adds no label, so that the title does not sit above a blank line.
QWidget *switchRow(const QString &title, const QString &subtitle, MaterialSwitch *toggle, QWidget *parent)
{
    const AppTheme &theme = AppTheme::current();
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(title, theme.text().bodyLarge, theme.scheme().onSurface, row));
    if (!subtitle.isEmpty())
        texts->addWidget(plainLabel(subtitle, theme.text().bodySmall, theme.scheme().onSurfaceVariant, row));
    layout->addLayout(texts, 1);
    toggle->setParent(row);
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

// Returns an empty box. Callers fill it with a label to show and the value as item data, and read
// the value back from that data, never from the label.
QComboBox *picker(const QString &name, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->setMinimumHeight(40);
    return box;
}

// Moves `box` from the parent it was made with into the new row, so hiding or deleting the row
// takes the box along.
QWidget *pickerRow(const QString &title, QComboBox *box, QWidget *parent)
{
    const AppTheme &theme = AppTheme::current();
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(plainLabel(title, theme.text().bodyLarge, theme.scheme().onSurface, row), 1);
    box->setParent(row);
    layout->addWidget(box);
    return row;
}

// Selects the entry holding `value`; a value the picker does not list gets
// an entry of its own, so that it is shown and sent back as it came.
void selectValue(QComboBox *box, const QVariant &value, const QString &label)
{
    // Searches the item data, not the labels. For a slow mode of 45 seconds findData() gives -1, a
    // fifth entry "45 sec" is added to the four standard ones, and index 4 is selected.
    int index = box->findData(value);
    if (index < 0) {
        box->addItem(label, value);
        index = box->count() - 1;
    }
    // Refreshes come often, so the box is touched only when the selection really differs.
    if (box->currentIndex() != index)
        box->setCurrentIndex(index);
}

QWidget *caption(const QString &text, QWidget *parent)
{
    const AppTheme &theme = AppTheme::current();
    // A copy, so that making it bold does not change the style held by the theme.
    TextStyle style = theme.text().labelLarge;
    style.weight = QFont::Bold;
    return plainLabel(text, style, theme.scheme().primary, parent);
}

// Brings a field in line with the view's state. Setting the same text again is skipped because it
// would move the cursor. QLineEdit sends textEdited only for the user's own edits, so a text set
// from here does not travel back into the view.
void setFieldText(FormTextField *field, const QString &text)
{
    // Typing is never overwritten under the cursor.
    if (field->text() != text && !field->editor()->hasFocus())
        field->setText(text);
}

} // namespace

// Pairs of stored value and label, in the order the picker shows them. refreshSettingsCard()
// compares against "password" and "by_request" to show the matching controls, so those values must
// be changed in both places. The list is built on the first call and then shared, which is why a
// reference can be returned.
const QList<QPair<QString, QString>> &GroupSettingsScreen::joinMethodChoices()
{
    static const QList<QPair<QString, QString>> choices {
        { QStringLiteral("open"), QStringLiteral("Открытая") },
        { QStringLiteral("by_request"), QStringLiteral("По заявкам") },
        { QStringLiteral("password"), QStringLiteral("По паролю") },
        { QStringLiteral("invite_only"), QStringLiteral("По приглашению") },
    };
    return choices;
}

// Pairs of seconds and label. Zero seconds, meaning no delay, is the entry labelled with
// `cancelText`; the caller passes the translated word, so the list is built anew on each call.
QList<QPair<int, QString>> GroupSettingsScreen::slowModeChoices(const QString &cancelText)
{
    return { { 0, cancelText }, { 10, QStringLiteral("10 sec") }, { 30, QStringLiteral("30 sec") },
        { 60, QStringLiteral("1 min") } };
}

// The order matters here: the delegate needs the view, the header and footer need view and cache,
// and both must exist before they are tied to list rows. All signals are connected before the
// first refresh() and init(), so that nothing the load reports gets lost.
GroupSettingsScreen::GroupSettingsScreen(
    AppContext &context, const GroupSettingsScreenArguments &arguments, qint64 myId, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_view(new GroupSettingsScreenView(context, arguments, myId, this))
    , m_model(new GroupMemberListModel(this))
    , m_delegate(new GroupMemberDelegate(*m_view, context.imageCache(), this))
{
    setObjectName(QString(GroupSettingsRoute::name));
    setAttribute(Qt::WA_StyledBackground);
    const AppTheme &theme = AppTheme::current();
    setAutoFillBackground(true);
    // The background is painted from the palette's Window colour, which works only together with
    // the auto-fill flag set above.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.pageBackground());
    setPalette(pal);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new TopAppBar(m_view->translated("settings") + QStringLiteral(": ") + arguments.name, this);
    column->addWidget(m_bar);
    // A thin line under the bar that shows a running load. It keeps the page usable during a
    // reload, while the full loading page is for the time when there are no members to show.
    m_progressLine = new QWidget(this);
    m_progressLine->setObjectName(QStringLiteral("loadingLine"));
    m_progressLine->setFixedHeight(2);
    m_progressLine->setAutoFillBackground(true);
    QPalette linePalette = m_progressLine->palette();
    linePalette.setColor(QPalette::Window, theme.scheme().primary);
    m_progressLine->setPalette(linePalette);
    column->addWidget(m_progressLine);

    auto *body = new QWidget(this);
    // Shows one page at a time, either the spinner or the list; refresh() picks which.
    m_body = new QStackedLayout(body);
    column->addWidget(body, 1);

    m_loadingPage = new QWidget(body);
    m_loadingPage->setObjectName(QStringLiteral("loadingPage"));
    auto *loadingLayout = new QVBoxLayout(m_loadingPage);
    loadingLayout->addWidget(new ProgressRing(36, m_loadingPage), 0, Qt::AlignCenter);
    m_body->addWidget(m_loadingPage);

    m_list = new QListView(body);
    m_list->setObjectName(QStringLiteral("groupSettingsList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    // The header, the member rows and the footer differ in height, so the list must ask for each
    // row's size instead of reusing the first one.
    m_list->setUniformItemSizes(false);
    // Neither the list nor its viewport paints a background, so the page colour set above shows
    // through.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    // Without tracking, the list gets mouse moves only while a button is held down.
    m_list->setMouseTracking(true);
    m_body->addWidget(m_list);

    // Both are built without a parent. setIndexWidget() below hands them to the list, which then
    // owns them; the delegate gets the same pointers so that it can size their rows.
    m_header = buildHeader();
    m_footer = buildFooter();
    m_delegate->setRowWidgets(m_header, m_footer);
    m_list->setIndexWidget(m_model->index(0), m_header);
    m_list->setIndexWidget(m_model->index(m_model->footerRow()), m_footer);

    // The lambda returns the loadAll() task instead of detaching it, so the pull gesture has the
    // reload itself in hand.
    m_pull = new PullToRefresh(m_list, context.clock(), [this]() { return m_view->loadAll(); });

    connect(m_delegate, &GroupMemberDelegate::actionTriggered, this, &GroupSettingsScreen::onMemberAction);
    // Member pictures are drawn by the delegate and have no widgets of their own to update. Any
    // loaded picture therefore repaints the visible rows, without checking whose it is.
    connect(&context.imageCache(), &NetworkImageCache::imageLoaded, m_list->viewport(),
        [this] { m_list->viewport()->update(); });
    connect(m_view, &GroupSettingsScreenView::changed, this, &GroupSettingsScreen::refresh);
    connect(m_view, &GroupSettingsScreenView::snackRequested, this,
        [this](const QString &text, bool isError) { showSnack(this, text, isError); });
    connect(m_view, &GroupSettingsScreenView::closeRequested, this, &GroupSettingsScreen::close);

    // Called once by hand so that the widgets have a defined state before init() starts the
    // loading.
    refresh();
    m_view->init();
}

GroupSettingsScreen::~GroupSettingsScreen() = default;

// Creates the header with all parts for both tabs at once. Nothing is decided here about what is
// visible: refresh() shows and hides the parts by tab and rights, so the pointers stored here must
// all be set before its first run.
QWidget *GroupSettingsScreen::buildHeader()
{
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("groupSettingsHeader"));
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(16, 16, 16, 8);
    column->setSpacing(12);

    m_avatar = new GroupAvatar(
        m_context.imageCache(),
        [this] {
            // Checked at the moment of the click, not when the lambda is made, because the rights
            // arrive with the load and may change later. While a load is running the click is
            // ignored.
            if (!m_view->isLoading() && m_view->hasRight(QStringLiteral("can_edit_info")))
                detach(m_view->changeAvatar(), QStringLiteral("GroupSettingsScreen: avatar"));
        },
        header);
    column->addWidget(m_avatar, 0, Qt::AlignHCenter);

    // The two tabs in a tray.
    auto *tray = new Card(c.surfaceContainerHigh, QColor(), 16, header);
    auto *tabs = new QHBoxLayout(tray);
    tabs->setContentsMargins(4, 4, 4, 4);
    tabs->setSpacing(4);
    m_membersTab = new MaterialButton(m_view->translated("members"), MaterialButton::Style::text, tray);
    m_membersTab->setObjectName(QStringLiteral("membersTab"));
    m_mediaTab = new MaterialButton(m_view->translated("media"), MaterialButton::Style::text, tray);
    m_mediaTab->setObjectName(QStringLiteral("mediaTab"));
    for (MaterialButton *tab : { m_membersTab, m_mediaTab }) {
        // Equal stretch and an expanding width split the tray into two halves, whatever the length
        // of the translated labels.
        tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tabs->addWidget(tab, 1);
    }
    // The buttons do not switch anything themselves. They tell the view, and the visible change is
    // made in refresh() from selectedTab().
    connect(m_membersTab, &QAbstractButton::clicked, this, [this] { m_view->selectTab(0); });
    connect(m_mediaTab, &QAbstractButton::clicked, this, [this] { m_view->selectTab(1); });
    column->addWidget(tray);

    // The members tab's part above the list.
    m_membersPart = new QWidget(header);
    auto *members = new QVBoxLayout(m_membersPart);
    members->setContentsMargins(0, 0, 0, 0);
    members->setSpacing(12);
    auto *auditRow = new SettingsRow(MaterialIcons::history, QStringLiteral("Журнал действий"),
        QStringLiteral("Аудит модерации и изменений"), SettingsRow::chevron(nullptr),
        [this] { detach(openAuditLog(), QStringLiteral("GroupSettingsScreen: audit log")); }, m_membersPart);
    auditRow->setObjectName(QStringLiteral("auditLogRow"));
    // Kept only so that refresh() can show or hide the row; its click handling is complete at this
    // point. The same goes for the other rows stored below.
    m_auditRow = auditRow;
    members->addWidget(m_auditRow);
    m_settingsCard = buildSettingsCard(m_membersPart);
    members->addWidget(m_settingsCard);
    m_inviteCard = buildInviteCard(m_membersPart);
    members->addWidget(m_inviteCard);
    auto *addRow = new SettingsRow(MaterialIcons::personAdd, m_view->translated("add_members"), QString(),
        nullptr,
        [this] { detach(addMembers(), QStringLiteral("GroupSettingsScreen: add members")); },
        m_membersPart);
    addRow->setObjectName(QStringLiteral("addMembersRow"));
    m_addMembersRow = addRow;
    members->addWidget(m_addMembersRow);
    // Left empty here because the text contains the number of members, which refresh() fills in.
    m_membersCaption = plainLabel(QString(), theme.text().labelLarge, c.onSurfaceVariant, m_membersPart);
    m_membersCaption->setObjectName(QStringLiteral("membersCaption"));
    members->addWidget(m_membersCaption);
    column->addWidget(m_membersPart);

    // The media tab.
    m_mediaPart = new QWidget(header);
    m_mediaPart->setObjectName(QStringLiteral("mediaPart"));
    auto *media = new QVBoxLayout(m_mediaPart);
    media->setContentsMargins(0, 0, 0, 0);
    media->setSpacing(12);
    m_mediaLoading = new ProgressRing(28, m_mediaPart);
    m_mediaLoading->setObjectName(QStringLiteral("mediaLoading"));
    media->addWidget(m_mediaLoading, 0, Qt::AlignHCenter);
    media->addWidget(caption(m_view->translated("images_and_videos"), m_mediaPart));
    m_mediaGrid = new GroupMediaGrid(m_context.imageCache(), m_mediaPart);
    // The grid only reports the item that was chosen; openMedia() decides between the player and
    // the gallery.
    connect(m_mediaGrid, &GroupMediaGrid::activated, this, &GroupSettingsScreen::openMedia);
    media->addWidget(m_mediaGrid);
    m_noMedia = plainLabel(m_view->translated("no_media_shared"), theme.text().bodyMedium, c.onSurfaceVariant,
        m_mediaPart);
    m_noMedia->setObjectName(QStringLiteral("noMediaText"));
    media->addWidget(m_noMedia);
    media->addWidget(SettingsCard::divider(m_mediaPart));
    media->addWidget(caption(m_view->translated("files_and_docs"), m_mediaPart));
    // Has no rows yet. refreshMedia() fills it and empties it again, so nothing else should be put
    // into this layout: its item count also decides whether the text for no files appears.
    m_fileRows = new QVBoxLayout;
    m_fileRows->setSpacing(0);
    media->addLayout(m_fileRows);
    m_noFiles = plainLabel(m_view->translated("no_docs_shared"), theme.text().bodyMedium, c.onSurfaceVariant,
        m_mediaPart);
    m_noFiles->setObjectName(QStringLiteral("noFilesText"));
    media->addWidget(m_noFiles);
    column->addWidget(m_mediaPart);
    return header;
}

// Builds the form shown to those with the right to edit the group. Edits are passed to m_view as
// they are made, and the save button runs savePermissions() there; the widgets are not read again
// when saving. Their values are filled in by refreshSettingsCard().
QWidget *GroupSettingsScreen::buildSettingsCard(QWidget *parent)
{
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    auto *card = new Card(parent);
    card->setObjectName(QStringLiteral("settingsCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);

    // Appends to the card's column straight away, so the place of a call decides where the field
    // appears. That is why the password field is created further down, right after the join
    // method.
    const auto field = [&](const char *name, const QString &label) {
        auto *f = new FormTextField(card);
        f->setObjectName(QLatin1String(name));
        f->setLabel(label);
        column->addWidget(f);
        return f;
    };
    m_nameField = field("groupNameField", m_view->translated("group_name"));
    m_descriptionField = field("descriptionField", m_view->translated("bio"));
    m_handleField = field("handleField", m_view->translated("handle"));
    // The server has no request that changes a group's name or description:
    // they are shown, not edited, so that no edit seems saved when it is not.
    m_nameField->editor()->setReadOnly(true);
    m_descriptionField->editor()->setReadOnly(true);
    // textEdited, unlike textChanged, stays silent when refresh() sets the text, so this
    // connection cannot form a loop with changed().
    connect(m_handleField->editor(), &QLineEdit::textEdited, m_view, &GroupSettingsScreenView::setHandleText);

    // End-to-end encryption: on once this device holds a usable group key.
    auto *e2ee = new QWidget(card);
    e2ee->setObjectName(QStringLiteral("e2eeRow"));
    auto *e2eeLayout = new QHBoxLayout(e2ee);
    e2eeLayout->setContentsMargins(0, 4, 0, 4);
    auto *e2eeTexts = new QVBoxLayout;
    e2eeTexts->setSpacing(2);
    TextStyle titleStyle = theme.text().bodyLarge;
    titleStyle.weight = QFont::Medium;
    e2eeTexts->addWidget(plainLabel(QStringLiteral("Сквозное шифрование (E2EE)"), titleStyle, c.onSurface, e2ee));
    m_e2eeSubtitle = plainLabel(QString(), theme.text().bodySmall, c.onSurfaceVariant, e2ee);
    m_e2eeSubtitle->setObjectName(QStringLiteral("e2eeSubtitle"));
    e2eeTexts->addWidget(m_e2eeSubtitle);
    e2eeLayout->addLayout(e2eeTexts, 1);
    // The button and the check mark below share one place in the row. Both are always created, and
    // refreshSettingsCard() shows exactly one of them.
    m_e2eeButton = new MaterialButton(QStringLiteral("Активировать"), MaterialButton::Style::tonal, e2ee);
    m_e2eeButton->setObjectName(QStringLiteral("enableE2eeButton"));
    connect(m_e2eeButton, &QAbstractButton::clicked, this,
        [this] { detach(m_view->enableE2ee(), QStringLiteral("GroupSettingsScreen: E2EE")); });
    e2eeLayout->addWidget(m_e2eeButton, 0, Qt::AlignVCenter);
    auto *check = new IconLabel(MaterialIcons::checkCircle, 24, e2ee);
    check->setObjectName(QStringLiteral("e2eeCheck"));
    check->setColor(QColor(0x4C, 0xAF, 0x50));
    m_e2eeCheck = check;
    e2eeLayout->addWidget(m_e2eeCheck, 0, Qt::AlignVCenter);
    column->addWidget(e2ee);

    // Has no parent yet; switchRow() gives it one.
    m_channelSwitch = new MaterialSwitch;
    m_channelSwitch->setObjectName(QStringLiteral("channelSwitch"));
    // Shown only, for the same reason as the name.
    m_channelSwitch->setEnabled(false);
    column->addWidget(switchRow(
        m_view->translated("group_settings"), m_view->translated("only_admins_send"), m_channelSwitch, card));

    column->addWidget(caption(QStringLiteral("Управление доступом:"), card));
    m_joinMethod = picker(QStringLiteral("joinMethodPicker"), card);
    for (const auto &[value, label] : joinMethodChoices())
        m_joinMethod->addItem(label, value);
    // `activated` comes only from a choice made by the user, not from setCurrentIndex(), so
    // selecting an entry in refreshSettingsCard() does not write back to the view. The stored
    // value is passed on, not the translated label.
    connect(m_joinMethod, &QComboBox::activated, this,
        [this](int index) { m_view->setJoinMethod(m_joinMethod->itemData(index).toString()); });
    column->addWidget(pickerRow(QStringLiteral("Способ входа в группу"), m_joinMethod, card));
    m_passwordField = field("joinPasswordField", QStringLiteral("Установить пароль для входа"));
    // Hides the characters as they are typed.
    m_passwordField->editor()->setEchoMode(QLineEdit::Password);
    connect(m_passwordField->editor(), &QLineEdit::textEdited, m_view, &GroupSettingsScreenView::setPasswordText);
    auto *requests = new SettingsRow(MaterialIcons::howToReg, QStringLiteral("Заявки на вступление"), QString(),
        SettingsRow::chevron(nullptr),
        [this] { detach(showJoinRequests(), QStringLiteral("GroupSettingsScreen: join requests")); },
        card);
    requests->setObjectName(QStringLiteral("joinRequestsRow"));
    m_joinRequestsRow = requests;
    column->addWidget(m_joinRequestsRow);

    column->addWidget(caption(
        m_view->translated("settings") + QLatin1Char(' ') + m_view->translated("members") + QLatin1Char(':'), card));
    m_mediaSwitch = new MaterialSwitch;
    m_mediaSwitch->setObjectName(QStringLiteral("memberMediaSwitch"));
    // `clicked` is not sent by setChecked(), so a refresh can set the switch without reporting an
    // edit. The signal carries the new on or off state straight to the setter.
    connect(m_mediaSwitch, &QAbstractButton::clicked, m_view, &GroupSettingsScreenView::setAllowMemberMedia);
    column->addWidget(switchRow(m_view->translated("media"), QString(), m_mediaSwitch, card));
    m_pinSwitch = new MaterialSwitch;
    m_pinSwitch->setObjectName(QStringLiteral("memberPinSwitch"));
    connect(m_pinSwitch, &QAbstractButton::clicked, m_view, &GroupSettingsScreenView::setAllowMemberPin);
    column->addWidget(switchRow(m_view->translated("pin_chat"), QString(), m_pinSwitch, card));
    m_slowMode = picker(QStringLiteral("slowModePicker"), card);
    for (const auto &[seconds, label] : slowModeChoices(m_view->translated("cancel")))
        m_slowMode->addItem(label, seconds);
    // The seconds travel as item data: choosing the "1 min" entry passes 60 to the view.
    connect(m_slowMode, &QComboBox::activated, this,
        [this](int index) { m_view->setSlowModeSeconds(m_slowMode->itemData(index).toInt()); });
    column->addWidget(pickerRow(m_view->translated("slow_mode"), m_slowMode, card));

    auto *save = new MaterialButton(m_view->translated("save_changes"), MaterialButton::Style::filled, card);
    save->setObjectName(QStringLiteral("saveButton"));
    save->setIconGlyph(MaterialIcons::save);
    connect(save, &QAbstractButton::clicked, this,
        [this] { detach(m_view->savePermissions(), QStringLiteral("GroupSettingsScreen: save")); });
    column->addWidget(save);
    return card;
}

// Builds the card with the invite link and a copy button. The link label starts empty and is
// filled by refresh(), which also hides the whole card when the group has no invite code.
QWidget *GroupSettingsScreen::buildInviteCard(QWidget *parent)
{
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    auto *card = new Card(parent);
    card->setObjectName(QStringLiteral("inviteCard"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 8, 12);
    row->setSpacing(12);
    auto *icon = new IconLabel(MaterialIcons::link, 22, card);
    icon->setColor(c.primary);
    icon->setFixedSize(40, 40);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(m_view->translated("invite_link"), theme.text().labelMedium, c.onSurfaceVariant, card));
    TextStyle linkStyle = theme.text().bodyMedium;
    linkStyle.size = 13;
    m_inviteLink = plainLabel(QString(), linkStyle, c.primary, card);
    m_inviteLink->setObjectName(QStringLiteral("inviteLinkText"));
    // Limits the label to two lines plus 2 pixels of room: a line spacing of 16 gives 34. It is
    // measured on the label's own font, so this must come after the style has been applied.
    m_inviteLink->setMaximumHeight(QFontMetrics(m_inviteLink->font()).lineSpacing() * 2 + 2);
    texts->addWidget(m_inviteLink);
    row->addLayout(texts, 1);
    auto *copy = new IconButton(MaterialIcons::contentCopy, card);
    copy->setObjectName(QStringLiteral("copyInviteLink"));
    // The view copies the link from its own state, so the label's limited height has no effect on
    // what is copied.
    connect(copy, &QAbstractButton::clicked, m_view, &GroupSettingsScreenView::copyInviteLink);
    row->addWidget(copy, 0, Qt::AlignVCenter);
    return card;
}

// Creates both buttons, although a user sees only one: refresh() shows delete to the creator and
// leave to everyone else. Each asks for confirmation before the view acts.
QWidget *GroupSettingsScreen::buildFooter()
{
    auto *footer = new QWidget;
    footer->setObjectName(QStringLiteral("groupSettingsFooter"));
    auto *column = new QVBoxLayout(footer);
    column->setContentsMargins(16, 16, 16, 24);
    m_deleteButton = new MaterialButton(m_view->translated("delete_group_btn"), MaterialButton::Style::filled, footer);
    m_deleteButton->setObjectName(QStringLiteral("deleteGroupButton"));
    m_deleteButton->setIconGlyph(MaterialIcons::deleteOutline);
    m_deleteButton->setAccentColor(AppTheme::current().scheme().error);
    connect(m_deleteButton, &QAbstractButton::clicked, this,
        [this] { detach(confirmDelete(), QStringLiteral("GroupSettingsScreen: delete")); });
    column->addWidget(m_deleteButton);
    m_leaveButton = new MaterialButton(m_view->translated("leave_group_btn"), MaterialButton::Style::filled, footer);
    m_leaveButton->setObjectName(QStringLiteral("leaveGroupButton"));
    m_leaveButton->setIconGlyph(MaterialIcons::exitToApp);
    m_leaveButton->setAccentColor(kLeaveOrange);
    connect(m_leaveButton, &QAbstractButton::clicked, this,
        [this] { detach(confirmLeave(), QStringLiteral("GroupSettingsScreen: leave")); });
    column->addWidget(m_leaveButton);
    return footer;
}

// Brings every widget in line with m_view and is the one place that decides what is visible. It
// may run at any time and any number of times, so it only reads from the view and must not call
// its setters. For example, someone who may edit but did not create the group sees the settings
// card, the audit row and the leave button, but not the delete button.
void GroupSettingsScreen::refresh()
{
    const GroupSettingsScreenView &v = *m_view;
    const bool edit = v.hasRight(QStringLiteral("can_edit_info"));
    const bool creator = v.isCreator();
    const bool membersTab = v.selectedTab() == 0;

    m_progressLine->setVisible(v.isLoading());
    // The spinner page is used only while there is nothing to list. A reload with members already
    // present keeps the list on screen, and just the thin line shows the activity.
    m_body->setCurrentWidget(v.isLoading() && v.members().isEmpty() ? m_loadingPage : m_list);

    // GroupAvatar is local to this source file, so the field has a more general type. The cast
    // holds because buildHeader() is what fills m_avatar, with a GroupAvatar.
    static_cast<GroupAvatar *>(m_avatar)->set(v.avatarUrl(), edit);
    m_membersTab->setProperty("selected", membersTab);
    m_mediaTab->setProperty("selected", !membersTab);
    // One font copy serves both buttons: it is made bold or normal for the first tab and then the
    // opposite for the second.
    QFont tabFont = m_membersTab->font();
    tabFont.setBold(membersTab);
    m_membersTab->setFont(tabFont);
    tabFont.setBold(!membersTab);
    m_mediaTab->setFont(tabFont);
    m_membersTab->setAccentColor(membersTab ? AppTheme::current().scheme().primary : AppTheme::current().scheme().onSurfaceVariant);
    m_mediaTab->setAccentColor(!membersTab ? AppTheme::current().scheme().primary : AppTheme::current().scheme().onSurfaceVariant);

    m_membersPart->setVisible(membersTab);
    m_auditRow->setVisible(edit || creator);
    m_settingsCard->setVisible(edit);
    // The fields are filled only when the card can be seen. Once the right is gained, the next
    // refresh shows the card and fills it in the same pass.
    if (edit)
        refreshSettingsCard();
    // Needs both the right to edit and an existing code; without a code there is no link to offer.
    m_inviteCard->setVisible(edit && v.inviteCode().has_value());
    m_inviteLink->setText(v.inviteLink());
    // This depends on a different right from the settings card, so a user may see this row without
    // the card, or the card without this row.
    m_addMembersRow->setVisible(creator || v.hasRight(QStringLiteral("can_manage_roles")));
    // With the word "Members" and 12 members this gives "MEMBERS (12)".
    m_membersCaption->setText(
        v.translated("members").toUpper() + QStringLiteral(" (") + QString::number(v.members().size()) + QLatin1Char(')'));

    m_mediaPart->setVisible(!membersTab);
    // Skipped on the members tab; switching to the media tab must lead to a refresh for the grid
    // and the file rows to be filled.
    if (!membersTab)
        refreshMedia();

    m_deleteButton->setVisible(creator);
    m_leaveButton->setVisible(!creator);
    // Hidden as a whole on the media tab, whichever of its two buttons is active.
    m_footer->setVisible(membersTab);

    // On the media tab the member rows are taken out of the list, so that only the header's media
    // part remains to scroll.
    m_model->setMembersShown(membersTab);
    m_model->setMembers(v.members());
    // The member rows' buttons follow the rights.
    m_list->viewport()->update();
    // Must come last: showing and hiding parts has changed the header's height. It is resized
    // first, and then the delegate is told, so that the list does not keep the old row height and
    // cut the header off or leave a gap.
    m_header->adjustSize();
    m_delegate->rowWidgetsResized();
}

// Copies the view's values into the form. None of the calls here reports an edit, because the
// connections listen to signals that only the user's actions send.
void GroupSettingsScreen::refreshSettingsCard()
{
    const GroupSettingsScreenView &v = *m_view;
    setFieldText(m_nameField, v.nameText());
    setFieldText(m_descriptionField, v.descriptionText());
    setFieldText(m_handleField, v.handleText());
    m_e2eeSubtitle->setText(v.e2eeEnabled() ? QStringLiteral("Защищено симметричным ключом группы")
                                            : QStringLiteral("Активировать криптографическую защиту бесед"));
    // The button and the check mark get opposite conditions, so the user sees either the offer or
    // the confirmation, never both.
    m_e2eeButton->setVisible(!v.e2eeEnabled());
    m_e2eeCheck->setVisible(v.e2eeEnabled());
    m_channelSwitch->setChecked(v.isChannel());
    // For a method missing from the picker there is no translated label, so the raw value also
    // serves as its text.
    selectValue(m_joinMethod, v.joinMethod(), v.joinMethod());
    // Follows the chosen method: "password" brings up the password field, "by_request" the row for
    // join requests, and the other two neither.
    m_passwordField->setVisible(v.joinMethod() == QLatin1String("password"));
    m_joinRequestsRow->setVisible(v.joinMethod() == QLatin1String("by_request"));
    m_mediaSwitch->setChecked(v.allowMemberMedia());
    m_pinSwitch->setChecked(v.allowMemberPin());
    // A length outside the standard choices gets its own entry, labelled with the plain number of
    // seconds.
    selectValue(m_slowMode, v.slowModeSeconds(), QStringLiteral("%1 sec").arg(v.slowModeSeconds()));
}

// Shows one of three states for the media: the spinner while loading, the content when there is
// some, or a text when there is none. Pictures and files are judged separately, so a group with
// two photos and no documents shows the grid together with the text for no files.
void GroupSettingsScreen::refreshMedia()
{
    const GroupSettingsScreenView &v = *m_view;
    m_mediaLoading->setVisible(v.isMediaLoading());
    const bool shown = !v.isMediaLoading();
    // Refresh also runs for changes that have nothing to do with media. Once loaded, the rows are
    // rebuilt only if the messages differ from those last shown. m_mediaBuilt forces the first
    // build, since an empty result would otherwise look the same as the still empty m_shownMedia.
    if (!shown || !m_mediaBuilt || m_shownMedia != v.mediaMessages()) {
        m_shownMedia = v.mediaMessages();
        m_mediaBuilt = true;
        m_mediaGrid->setItems(mediaItems(m_shownMedia));
        // The old rows must go first; the loop below appends and would list every file twice.
        clearLayout(m_fileRows);
        // Each row's click handler captures its own copy of the item, so it stays valid after
        // m_shownMedia is replaced.
        for (const QJsonObject &item : fileItems(m_shownMedia))
            m_fileRows->addWidget(sharedFileRow(item, v.translated("file"), [this, item] { openFile(item); }, m_mediaPart));
    }
    const bool hasMedia = !m_mediaGrid->items().isEmpty();
    m_mediaGrid->setVisible(shown && hasMedia);
    m_noMedia->setVisible(shown && !hasMedia);
    // The layout itself cannot be hidden, so its rows are hidden one by one. Layout items such as
    // spacers have no widget, hence the null test.
    for (int i = 0; i < m_fileRows->count(); ++i) {
        if (QWidget *w = m_fileRows->itemAt(i)->widget())
            w->setVisible(shown);
    }
    // Counts the rows just built, so it must come after the rebuild above.
    m_noFiles->setVisible(shown && m_fileRows->count() == 0);
}

// Opens a video in the player and anything else in the gallery. Both are made through the screen
// registry by route, so this screen needs only their arguments. An item without a file URL is
// ignored.
void GroupSettingsScreen::openMedia(const QJsonObject &item)
{
    Navigator *navigator = Navigator::of(this);
    const QString url = json::textOr(item, QLatin1StringView("file_url"));
    if (!navigator || url.isEmpty())
        return;
    QWidget *screen = nullptr;
    if (isVideoItem(item))
        screen = m_context.screens().create<VideoPlayerRoute>(VideoPlayerScreenArguments { url });
    else
        screen = m_context.screens().create<MediaGalleryRoute>(MediaGalleryScreenArguments { { url }, 0 });
    navigator->push(screen);
}

void GroupSettingsScreen::openFile(const QJsonObject &item)
{
    // A false result means the file could not be opened, and the user is told by an error message.
    if (!openSharedFile(m_context, item, QString(GroupSettingsRoute::name)))
        showSnack(this, m_view->translated("error"), true);
}

// Receives the button clicks from the member rows, together with the member's data. The switch has
// no default, so a compiler that checks enums can point out an action added later and not handled
// here.
void GroupSettingsScreen::onMemberAction(GroupMemberDelegate::Action action, const QJsonObject &member)
{
    switch (action) {
    case GroupMemberDelegate::Action::mute:
        // The dialog works on an id alone, so a member without a readable one is skipped. The
        // other two actions get the whole object.
        if (const std::optional<qint64> id = json::toInt(member.value(QLatin1String("id"))))
            detach(showMuteDialog(*id), QStringLiteral("GroupSettingsScreen: mute"));
        break;
    case GroupMemberDelegate::Action::rights:
        detach(showRightsSheet(member), QStringLiteral("GroupSettingsScreen: rights"));
        break;
    case GroupMemberDelegate::Action::exclude:
        detach(confirmExclude(member), QStringLiteral("GroupSettingsScreen: exclude"));
        break;
    }
}

// Takes the member by value on purpose: the coroutine goes on after the caller has returned, and a
// reference would then point to an object that may be gone. Ends early without a navigator or a
// readable id.
QCoro::Task<void> GroupSettingsScreen::showRightsSheet(QJsonObject member)
{
    Navigator *navigator = Navigator::of(this);
    const std::optional<qint64> userId = json::toInt(member.value(QLatin1String("id")));
    if (!navigator || !userId)
        co_return;
    // Taken before the first wait. The screen can be closed while the sheet is open, and the guard
    // is how the code afterwards finds out without touching a deleted object.
    const LifeGuard guard = m_lifetime.guard();
    detach(hapticConfirm(), QStringLiteral("GroupSettingsScreen: haptic"));
    auto *sheet = new GroupRightsSheet(*m_view, member);
    // Asked once per opening, not per rebuild while the list loads.
    detach(sheet->loadRoles(), QStringLiteral("GroupSettingsScreen: roles"));
    const QVariant result = co_await navigator->showFullHeightSheet(sheet);
    if (!Navigator::mounted(guard, this))
        co_return;
    // The sheet has closed before its choice runs.
    const std::optional<GroupRightsSheet::Choice> choice = GroupRightsSheet::choiceOf(result);
    if (!choice)
        co_return;
    // Managing roles leads to another sheet and leaves this member's role as it is; any other
    // choice is applied to the member the sheet was opened for.
    if (choice->manageRoles)
        co_await openRolesScreen();
    else
        co_await m_view->changeMemberRole(*userId, choice->role, choice->customRoleId);
}

// Shows the sheet with the group's custom roles and waits until it is closed. The members are then
// loaded again, but only if this screen is still there.
QCoro::Task<void> GroupSettingsScreen::openRolesScreen()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    const LifeGuard guard = m_lifetime.guard();
    QWidget *sheet = m_context.screens().create<GroupRolesRoute>(GroupSheetArguments { m_view->groupId() });
    co_await navigator->showFullHeightSheet(sheet);
    // Roles may have changed what the members hold.
    if (Navigator::mounted(guard, this))
        co_await m_view->loadMembers();
}

QCoro::Task<void> GroupSettingsScreen::showMuteDialog(qint64 userId)
{
    // Nothing of the screen is used after the wait, so no life guard is needed here.
    if (Navigator *navigator = Navigator::of(this))
        co_await navigator->showDialog(new MuteMemberDialog(*m_view, userId));
}

// The member is passed by value because it is needed again after the dialog, long after the signal
// that delivered it has returned.
QCoro::Task<void> GroupSettingsScreen::confirmExclude(QJsonObject member)
{
    const LifeGuard guard = m_lifetime.guard();
    Confirmation confirmation;
    confirmation.title = m_view->translated("exclude_member");
    // Adds the user name in brackets and the question mark, so the translated text should have
    // neither at its end.
    confirmation.text = m_view->translated("exclude_confirm") + QStringLiteral(" (")
        + json::toText(member.value(QLatin1String("username"))) + QStringLiteral(")?");
    confirmation.confirmText = m_view->translated("exclude");
    confirmation.cancelText = m_view->translated("cancel");
    confirmation.dialogName = QStringLiteral("excludeMemberDialog");
    // The order of the two tests matters: the answer is awaited first, and only then is it checked
    // whether the screen still exists. Both must hold before the view is used.
    if (!co_await askConfirmation(this, confirmation) || !Navigator::mounted(guard, this))
        co_return;
    co_await m_view->excludeMember(member);
}

// Fetches the candidates first and opens the dialog only when they are there, so there is a short
// wait between the click and the dialog.
QCoro::Task<void> GroupSettingsScreen::addMembers()
{
    const LifeGuard guard = m_lifetime.guard();
    const std::optional<QJsonArray> users = co_await m_view->usersToAdd();
    // Only a missing list stops here. An empty list is a valid answer and still opens the dialog.
    if (!users || !Navigator::mounted(guard, this))
        co_return;
    co_await Navigator::of(this)->showDialog(new AddMembersDialog(*m_view, m_context.api(), *users));
}

QCoro::Task<void> GroupSettingsScreen::showJoinRequests()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    // Started but not awaited, so the dialog opens at once instead of waiting for the requests. It
    // is given the same view that loads them.
    detach(m_view->loadJoinRequests(), QStringLiteral("GroupSettingsScreen: join requests"));
    co_await navigator->showDialog(new JoinRequestsDialog(*m_view, m_context.imageCache()));
}

// Asks before leaving. The group's name is put in place of "{group_name}" in the translated text;
// a translation without that marker is shown unchanged.
QCoro::Task<void> GroupSettingsScreen::confirmLeave()
{
    const LifeGuard guard = m_lifetime.guard();
    Confirmation confirmation;
    confirmation.title = m_view->translated("leave_group");
    confirmation.text = m_view->translated("leave_group_confirm")
                            .replace(QStringLiteral("{group_name}"), m_view->arguments().name);
    confirmation.confirmText = m_view->translated("leave");
    confirmation.cancelText = m_view->translated("cancel");
    confirmation.dialogName = QStringLiteral("leaveGroupDialog");
    if (!co_await askConfirmation(this, confirmation) || !Navigator::mounted(guard, this))
        co_return;
    // This method does not close the page. That happens in close(), when the view emits
    // closeRequested.
    co_await m_view->leaveGroup();
}

// Follows the same steps as confirmLeave(), with its own texts, and calls deleteGroup() only after
// a yes and while the screen still exists.
QCoro::Task<void> GroupSettingsScreen::confirmDelete()
{
    const LifeGuard guard = m_lifetime.guard();
    Confirmation confirmation;
    confirmation.title = m_view->translated("delete_group_title");
    confirmation.text = m_view->translated("delete_group_desc");
    confirmation.confirmText = m_view->translated("delete");
    confirmation.cancelText = m_view->translated("cancel");
    confirmation.dialogName = QStringLiteral("deleteGroupDialog");
    if (!co_await askConfirmation(this, confirmation) || !Navigator::mounted(guard, this))
        co_return;
    co_await m_view->deleteGroup();
}

// Opens the log of actions for this group as a full-height sheet. The screen is not used after the
// wait, so there is no guard.
QCoro::Task<void> GroupSettingsScreen::openAuditLog()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    QWidget *sheet = m_context.screens().create<GroupAuditLogRoute>(GroupSheetArguments { m_view->groupId() });
    co_await navigator->showFullHeightSheet(sheet);
}

// Ends the screen in whichever way it is being shown: in a pane that closes it itself, as a page
// of the navigator, or embedded in another widget. The cases are tried in this order, and the
// first that fits ends the method.
void GroupSettingsScreen::close(bool result)
{
    // Sent before anything is taken down, so listeners still find the screen intact. It is sent in
    // all three cases, including those where the result is not passed on any other way.
    Q_EMIT finished(result);
    if (closeInPane(this, result))
        return;
    Navigator *navigator = Navigator::of(this);
    // Being able to find a navigator is not enough: an embedded screen may sit inside one without
    // being a page of it.
    if (navigator && navigator->pages().contains(this)) {
        // pop() acts on what is on top. With another page or an open overlay above, it would hit
        // the wrong one, so this page is then removed by its pointer.
        if (navigator->top() == this && navigator->overlays().isEmpty())
            navigator->pop(result);
        else
            navigator->removePage(this);
        return;
    }
    // Shown inside another screen (the desktop's side pane): it goes away there.
    hide();
    // Deferred, because this call usually comes from a signal of m_view, which is a child of this
    // screen. Deleting at once would destroy the sender in the middle of its signal.
    deleteLater();
}
