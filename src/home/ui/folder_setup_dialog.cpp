/*
 * Lists the view's users and groups as tick rows for one folder and passes each click to the
 * view's toggleFolderItem. The rows are built once, in the constructor, from the folder setup held
 * at that moment. After that the view owns the truth: its setupChanged signal runs refreshTicks,
 * which sets the ticks from the current setup without rebuilding anything. Each row carries its
 * chat's id and kind as properties, and that is how the refresh finds its state.
 */
#include "home/ui/folder_setup_dialog.h"

#include "core/net/json_util.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/dialog_buttons.h"
#include "core/ui/widgets/themed_label.h"
#include "home/chat_folders_screen_view.h"
#include "home/folder_editor_dialog_view.h"
#include "home/ui/chat_tick_row.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Property names that tie a row to its chat. Both are needed, because user ids and group ids are
// looked up in separate lists and the same number may stand in each.
const char *const kChatId = "chatId";
const char *const kIsGroup = "isGroup";

} // namespace

FolderSetupDialog::FolderSetupDialog(ChatFoldersScreenView &view, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
{
    setObjectName(QStringLiteral("folderSetupDialog"));
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    // A copy for building the rows; an absent setup is replaced by a default one, so the
    // constructor can go on without testing for it.
    const FolderSetup setup = view.folderSetup().value_or(FolderSetup());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    QLabel *title = m_title = themedLabel(QStringLiteral("Настройка: ") + setup.name, theme.text().headlineSmall, c.onSurface, this);
    title->setObjectName(QStringLiteral("folderSetupTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(false);
    // With its width ignored by the layout, a long folder name is cut at the edge instead of
    // widening the dialog.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(title);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // The scroll area would otherwise paint its own background over the dialog's.
    QPalette palette = scroll->palette();
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Base, Qt::transparent);
    scroll->setPalette(palette);
    auto *page = new QWidget(scroll);
    m_page = page;
    page->setAutoFillBackground(false);
    m_rows = new QVBoxLayout(page);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    const auto addRows = [&](const QJsonArray &entries, const char *nameKey, bool isGroup) {
        for (const QJsonValue &value : entries) {
            const QJsonObject entry = value.toObject();
            const qint64 id = FolderEditorDialogView::entryId(entry);
            // No chat has the id 0: its item would be refused.
            if (id == 0)
                continue;
            const bool ticked = (isGroup ? setup.groupIds : setup.userIds).contains(id);
            auto *row = new ChatTickRow(json::toText(entry.value(QLatin1String(nameKey))), ticked, page);
            row->setObjectName((isGroup ? QStringLiteral("groupRow_") : QStringLiteral("userRow_")) + QString::number(id));
            row->setProperty(kChatId, id);
            row->setProperty(kIsGroup, isGroup);
            // Captured by value, so the clicks keep going to the folder the dialog was opened for.
            const qint64 folderId = setup.folderId;
            // Listens to clicked, not toggled: setChecked in refreshTicks emits only the latter,
            // so a refresh never sends a change back to the view.
            connect(row, &QAbstractButton::clicked, this, [this, folderId, id, isGroup](bool checked) {
                m_view.toggleFolderItem(folderId,
                    isGroup ? ChatFoldersScreenView::ChatKind::group : ChatFoldersScreenView::ChatKind::user, id,
                    checked);
            });
            m_rows->addWidget(row);
        }
    };
    if (!view.users().isEmpty()) {
        addTickSectionHeading(m_rows, QStringLiteral("ЛИЧНЫЕ ДИАЛОГИ"), page);
        addRows(view.users(), "username", false);
    }
    if (!view.groups().isEmpty()) {
        // The gap separates two sections; groups standing alone start at the top.
        if (!view.users().isEmpty())
            m_rows->addSpacing(12);
        addTickSectionHeading(m_rows, QStringLiteral("ГРУППЫ И КАНАЛЫ"), page);
        addRows(view.groups(), "name", true);
    }
    // Takes up the spare height, so that a short list stays at the top.
    m_rows->addStretch(1);
    scroll->setWidget(page);
    column->addWidget(scroll, 1);

    QHBoxLayout *buttons = dialogButtonRow(column);
    MaterialButton *done = dialogButton(
        buttons, QStringLiteral("Готово"), QStringLiteral("folderSetupDone"), MaterialButton::Style::filled, this);
    connect(done, &QAbstractButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->closeOverlay(this, true);
    });
    connect(&view, &ChatFoldersScreenView::setupChanged, this, &FolderSetupDialog::refreshTicks);
    setMinimumSize(200, 160);
}

QSize FolderSetupDialog::sizeHint() const
{
    // The whole list where it fits, else a screenful that scrolls.
    const int list = std::min(m_page->sizeHint().height(), kListMaxHeight);
    // The two 12s repeat the column's spacing and the 40 is kept for the buttons. With a title 32
    // high and a list of 1000, the height is 32 + 12 + 420 + 12 + 40 = 516.
    return { kListWidth, m_title->sizeHint().height() + 12 + list + 12 + 40 };
}

// Makes the ticks follow the view's setup, also where a click has set a row differently. Without a
// setup the ticks stay as they are.
void FolderSetupDialog::refreshTicks()
{
    const std::optional<FolderSetup> &setup = m_view.folderSetup();
    if (!setup)
        return;
    for (int i = 0; i < m_rows->count(); ++i) {
        // The layout also holds headings, spacing and the stretch. The last two have no widget,
        // and the cast gives null for all of them.
        auto *row = qobject_cast<ChatTickRow *>(m_rows->itemAt(i)->widget());
        if (!row)
            continue;
        const qint64 id = row->property(kChatId).toLongLong();
        row->setChecked((row->property(kIsGroup).toBool() ? setup->groupIds : setup->userIds).contains(id));
    }
}
