/*
 * Lays out the dialog in which a new folder gets its name, icon and chats, and shows it on behalf
 * of an opener widget. The state lives in FolderEditorDialogView: the controls write to it, and
 * its changed() signal leads to onViewChanged(), which brings the button, icons, heading and rows
 * up to date. The icons and rows are rebuilt rather than changed in place, each behind a check of
 * what was last built. On created() the dialog closes and tells the opener; on failed() it shows a
 * snack and does not close itself.
 */
#include "home/ui/folder_editor_dialog_widget.h"

#include "core/app/app_context.h"
#include "core/app/locale_provider.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/async/next_turn.h"
#include "core/net/json_util.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/card.h"
#include "core/ui/widgets/clear_layout.h"
#include "core/ui/widgets/dialog_buttons.h"
#include "core/ui/widgets/dialog_heading.h"
#include "core/ui/widgets/form_text_field.h"
#include "core/ui/widgets/icon_label.h"
#include "core/ui/widgets/scroll_row.h"
#include "core/ui/widgets/themed_label.h"
#include "home/chat_folder.h"
#include "home/ui/chat_tick_row.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// One of the twelve icons; the chosen one is drawn in the accent colour
// inside a border.
class IconChoice : public QAbstractButton
{
public:
    IconChoice(char16_t icon, bool chosen, QWidget *parent)
        : QAbstractButton(parent)
        , m_icon(icon)
        , m_chosen(chosen)
    {
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme &c = AppTheme::current().scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The border is 2 px wide and centred on its line, so 1 px inwards keeps its outer half
        // inside the 44 px button.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(m_chosen ? QPen(c.primary, 2) : Qt::NoPen);
        p.setBrush(m_chosen ? withOpacity(c.primary, 0.12) : c.surfaceContainerHigh);
        p.drawRoundedRect(box, 12, 12);
        paintIcon(p, box, m_icon, 22, m_chosen ? c.primary : c.onSurfaceVariant);
    }

private:
    char16_t m_icon;
    bool m_chosen;
};

// A scroll area over the dialog's own surface: its page and viewport let the
// surface show through.
void seeThrough(QScrollArea *area)
{
    // QScrollArea::setWidget() turns on the background fill of the page it is given, so the
    // colours are made transparent instead of relying on the fill being off. A page made later as
    // a child of the area inherits this palette.
    QPalette palette = area->palette();
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Base, Qt::transparent);
    area->setPalette(palette);
}

// A fingerprint of what the rows depend on in the view: the search text and the ticked ids.
// Searching "an" with users 3 and 7 and group 5 ticked gives the lines an, u3, u7 and g5. The
// letters keep user 5 and group 5 apart, which would otherwise give the same key.
QString rowsKey(const FolderEditorDialogView &view)
{
    QStringList parts { view.search() };
    for (const qint64 id : view.selectedUserIds())
        parts << QStringLiteral("u%1").arg(id);
    for (const qint64 id : view.selectedGroupIds())
        parts << QStringLiteral("g%1").arg(id);
    return parts.join(QLatin1Char('\n'));
}

} // namespace

FolderEditorDialogWidget::FolderEditorDialogWidget(
    AppContext &context, FolderEditorDialog config, QWidget *opener, QWidget *parent)
    : QWidget(parent)
    , m_view(new FolderEditorDialogView(context, std::move(config), this))
    , m_opener(opener)
{
    // Several controls below get their object names from string literals that other code can look
    // them up by, so renaming one means searching for its users.
    setObjectName(QStringLiteral("folderEditorDialog"));
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    addDialogHeading(column, MaterialIcons::createNewFolder, c.primary, QStringLiteral("Новая папка"), this);

    m_name = new FormTextField(this);
    m_name->setObjectName(QStringLiteral("folderName"));
    m_name->setLabel(QStringLiteral("Название папки"));
    m_name->editor()->setPlaceholderText(QStringLiteral("Например: Работа, Учеба, Личное"));
    m_name->setLeadingIcon(folderIconFor(QJsonValue(QStringLiteral("folder"))));
    column->addWidget(m_name);
    connect(m_name->editor(), &QLineEdit::textChanged, this, [this](const QString &text) {
        m_view->setName(text);
        // A paste past the limit is cut between characters as the user sees
        // them; a length limit of the field would count UTF-16 units and
        // could split an emoji.
        if (m_view->name() != text)
            m_name->editor()->setText(m_view->name());
    });
    connect(m_name, &FormTextField::submitted, this,
        [this] { detach(m_view->createFolder(), QStringLiteral("FolderEditorDialog: create")); });

    column->addWidget(themedLabel(QStringLiteral("Иконка папки"), theme.text().labelLarge, c.onSurfaceVariant, this));
    m_iconStrip = new QWidget(this);
    m_iconStrip->setObjectName(QStringLiteral("folderIconStrip"));
    // The 44 px of an icon button and the margins of 4 above and below it.
    m_iconStrip->setFixedHeight(52);
    m_iconRow = addScrollRow(m_iconStrip, QMargins(0, 4, 0, 4), 8);
    seeThrough(m_iconStrip->findChild<QScrollArea *>());
    column->addWidget(m_iconStrip);

    // Without chats there is no picker and m_pickedHeading is not made, which is how
    // onViewChanged() tells the two cases apart. A stretch then takes the box's place, so the
    // buttons stay at the bottom.
    if (m_view->hasChats()) {
        m_pickedHeading = themedLabel(QString(), theme.text().labelLarge, c.onSurfaceVariant, this);
        m_pickedHeading->setObjectName(QStringLiteral("pickedHeading"));
        column->addWidget(m_pickedHeading);
        auto *box = new Card(c.surfaceContainerLow, c.outlineVariant, 12, this);
        box->setObjectName(QStringLiteral("chatPickerBox"));
        auto *boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(8, 8, 8, 8);
        boxColumn->setSpacing(4);
        m_search = new QLineEdit(box);
        m_search->setObjectName(QStringLiteral("chatSearch"));
        m_search->setPlaceholderText(QStringLiteral("Быстрый поиск чатов..."));
        // The search icon is a child lying on top of the field, not part of its layout, so the
        // text has to be moved aside by hand to keep clear of it.
        m_search->setTextMargins(22, 0, 0, 0);
        auto *searchIcon = new IconLabel(MaterialIcons::search, 18, m_search);
        searchIcon->setColor(c.onSurfaceVariant);
        searchIcon->setGeometry(6, 4, 20, 20);
        connect(m_search, &QLineEdit::textChanged, m_view, &FolderEditorDialogView::setSearch);
        boxColumn->addWidget(m_search);
        auto *scroll = new QScrollArea(box);
        scroll->setObjectName(QStringLiteral("chatPickerScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        // The page takes the viewport's width, so the rows fit themselves to the box and no
        // sideways bar is needed.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setMinimumHeight(0);
        seeThrough(scroll);
        m_rowsPage = new QWidget(scroll);
        m_rowsPage->setAutoFillBackground(false);
        m_rows = new QVBoxLayout(m_rowsPage);
        m_rows->setContentsMargins(0, 0, 0, 0);
        m_rows->setSpacing(0);
        scroll->setWidget(m_rowsPage);
        boxColumn->addWidget(scroll, 1);
        // The box alone has a stretch factor in this column, so it takes the height that the other
        // controls leave.
        column->addWidget(box, 1);
    } else {
        column->addStretch(1);
    }

    QHBoxLayout *buttons = dialogButtonRow(column);
    MaterialButton *cancel = dialogButton(buttons, context.locale().translate(QStringLiteral("cancel")),
        QStringLiteral("cancel"), MaterialButton::Style::text, this);
    m_create = dialogButton(
        buttons, QStringLiteral("Создать папку"), QStringLiteral("createFolder"), MaterialButton::Style::filled, this);
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->closeOverlay(this);
    });
    connect(m_create, &QAbstractButton::clicked, this,
        [this] { detach(m_view->createFolder(), QStringLiteral("FolderEditorDialog: create")); });

    // Connected before the first call of onViewChanged() at the end of the constructor, so from
    // then on the view's signals drive the dialog.
    connect(m_view, &FolderEditorDialogView::changed, this, &FolderEditorDialogWidget::onViewChanged);
    connect(m_view, &FolderEditorDialogView::created, this, &FolderEditorDialogWidget::onCreated);
    connect(m_view, &FolderEditorDialogView::failed, this, [this](const QString &error) {
        showSnack(this, QStringLiteral("Ошибка создания папки: ") + error, true);
    });
    // The box may be squeezed to nothing; the rest always has its room.
    setMinimumSize(240, 200);
    // Nothing has filled the icons, the heading and the rows yet; this first call does it without
    // waiting for a change in the view.
    onViewChanged();
}

QSize FolderEditorDialogWidget::sizeHint() const
{
    return { kWidth, kHeight };
}

QSize FolderEditorDialogWidget::minimumSizeHint() const
{
    // Gives out the small fixed minimum in place of the one the layout would add up, so that the
    // dialog can be squeezed on a low window.
    return minimumSize();
}

void FolderEditorDialogWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only starts the task: the focus moves a turn later, after this event has been handled.
    detach(focusName(), QStringLiteral("FolderEditorDialog: focus"));
}

QCoro::Task<void> FolderEditorDialogWidget::focusName()
{
    // After the overlay has given the focus to its first control.
    const LifeGuard guard(this);
    // The dialog may be closed and deleted during this wait. The guard is taken before it and
    // asked after it, and no member is touched until it has answered.
    co_await nextTurn(*this);
    if (guard.alive())
        m_name->editor()->setFocus();
}

void FolderEditorDialogWidget::onViewChanged()
{
    m_create->setEnabled(m_view->canCreate());
    m_create->setBusy(m_view->isCreating());
    // Runs on every change, typing in the name field included. Both rebuilds return at once when
    // what they show is still the same, so a keystroke there does not make the buttons and rows
    // anew.
    rebuildIcons();
    if (m_pickedHeading) {
        m_pickedHeading->setText(QStringLiteral("Добавить чаты (%1)").arg(m_view->pickedCount()));
        rebuildRows();
    }
}

void FolderEditorDialogWidget::rebuildIcons()
{
    QHBoxLayout *row = m_iconRow;
    // The count lets the first build through even if the chosen icon equals the initial value of
    // m_iconBuiltFor. After it the row holds at least its stretch, so from then on the icon
    // decides.
    if (row->count() > 0 && m_iconBuiltFor == m_view->selectedIcon())
        return;
    m_iconBuiltFor = m_view->selectedIcon();
    clearLayout(row);
    QWidget *strip = row->parentWidget();
    for (const FolderIconOption &option : folderIconOptions()) {
        // A string of its own, captured by value below, so the click does not depend on the option
        // from the loop.
        const QString key(option.key);
        auto *choice = new IconChoice(option.icon, key == m_view->selectedIcon(), strip);
        choice->setObjectName(QStringLiteral("folderIcon_") + key);
        choice->setAccessibleName(QString::fromUtf16(option.label));
        connect(choice, &QAbstractButton::clicked, m_view, [view = m_view, key] { view->selectIcon(key); });
        row->addWidget(choice);
    }
    row->addStretch(1);
}

void FolderEditorDialogWidget::rebuildRows()
{
    const QString key = rowsKey(*m_view);
    // The closing stretch counts as an item too. A search that matches nothing therefore leaves a
    // count of 1, and is not built again for the same key.
    if (key == m_rowsBuiltFor && m_rows->count() > 0)
        return;
    m_rowsBuiltFor = key;
    clearLayout(m_rows);
    const QJsonArray users = m_view->matchingUsers();
    const QJsonArray groups = m_view->matchingGroups();
    // Shared by people and groups, which differ in the field that holds the name, the prefix of
    // the object name, the list of ticked ids and the toggle to call. The tick is fixed when a row
    // is built; as the key contains the ticked ids, a changed selection leads to new rows.
    const auto addRows = [this](const QJsonArray &entries, const char *nameKey, const QString &prefix,
                             const QList<qint64> &picked, void (FolderEditorDialogView::*toggle)(qint64)) {
        for (const QJsonValue &value : entries) {
            const QJsonObject entry = value.toObject();
            const qint64 id = FolderEditorDialogView::entryId(entry);
            auto *row = new ChatTickRow(json::toText(entry.value(QLatin1String(nameKey))), picked.contains(id), m_rowsPage);
            row->setObjectName(prefix + QString::number(id));
            connect(row, &QAbstractButton::clicked, m_view, [view = m_view, toggle, id] { (view->*toggle)(id); });
            m_rows->addWidget(row);
        }
    };
    // A section without matches is left out together with its heading.
    if (!users.isEmpty()) {
        addTickSectionHeading(m_rows, QStringLiteral("ЛИЧНЫЕ ДИАЛОГИ"), m_rowsPage);
        addRows(users, "username", QStringLiteral("userRow_"), m_view->selectedUserIds(),
            &FolderEditorDialogView::toggleUser);
    }
    if (!groups.isEmpty()) {
        addTickSectionHeading(m_rows, QStringLiteral("ГРУППЫ И КАНАЛЫ"), m_rowsPage);
        addRows(groups, "name", QStringLiteral("groupRow_"), m_view->selectedGroupIds(),
            &FolderEditorDialogView::toggleGroup);
    }
    m_rows->addStretch(1);
}

void FolderEditorDialogWidget::onCreated(const QString &name)
{
    Navigator *navigator = Navigator::of(this);
    // Closed while the requests ran: nobody is told.
    if (!navigator)
        return;
    // Copied out before closing, since the dialog, and with it the view and its config, may be
    // destroyed by closeOverlay(). After that call no member may be used.
    const std::function<void()> onCreated = m_view->config().onCreated;
    const QPointer<QWidget> opener = m_opener;
    navigator->closeOverlay(this);
    // Shown through the opener because the dialog has just been closed. The opener may be gone as
    // well; the snack is then dropped, but the callback below still runs.
    if (opener)
        showSuccessSnack(opener, QStringLiteral("Папка \"%1\" успешно создана!").arg(name));
    if (onCreated)
        onCreated();
}

QCoro::Task<void> showFolderEditorDialog(QWidget *opener, AppContext &context, FolderEditorDialog config)
{
    // Without an opener, or with one outside a navigator, the task ends at once and no dialog is
    // made. Otherwise it lasts as long as showDialog() does, so a caller can wait for it.
    Navigator *navigator = opener ? Navigator::of(opener) : nullptr;
    if (!navigator)
        co_return;
    co_await navigator->showDialog(new FolderEditorDialogWidget(context, std::move(config), opener), true);
}
