/*
 * Shows the user's chat folders as a column of cards, with buttons to create, fill and delete
 * them. The screen keeps no folder data: clicks go to the view state, whose changed signal makes
 * rebuild() draw the body again as a loading list, an empty state or the cards. Dialogs run the
 * other way, since the view state asks for them by signal or callback and the screen opens them as
 * detached coroutines. These may finish after the screen is gone, so a LifeGuard is checked before
 * m_view is used again.
 */
#include "home/ui/chat_folders_screen.h"

#include "core/app/app_context.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/net/json_util.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/card.h"
#include "core/ui/widgets/clear_layout.h"
#include "core/ui/widgets/confirm_dialog.h"
#include "core/ui/widgets/icon_button.h"
#include "core/ui/widgets/icon_label.h"
#include "core/ui/widgets/scroll_column.h"
#include "core/ui/widgets/themed_label.h"
#include "core/ui/widgets/top_app_bar.h"
#include "home/chat_folder.h"
#include "home/chat_folders_screen_view.h"
#include "home/home_routes.h"
#include "home/ui/empty_state.h"
#include "home/ui/folder_editor_dialog_widget.h"
#include "home/ui/folder_setup_dialog.h"
#include "home/ui/loading_list.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kPlaceholderCards = 4;
constexpr int kMaxContentWidth = 720;

// The folder's icon in a tinted circle.
class IconCircle : public QWidget
{
public:
    IconCircle(char16_t icon, QWidget *parent)
        : QWidget(parent)
        , m_icon(icon)
    {
        setFixedSize(44, 44);
        setObjectName(QStringLiteral("folderIcon"));
        // The icon is painted, not held by a child label; the property lets other code read which
        // one is shown.
        setProperty("glyph", int(icon));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Read at each paint, so a repaint uses the theme of that moment.
        const ColorScheme &c = AppTheme::current().scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(c.primary, 0.12));
        p.drawEllipse(QRectF(rect()));
        paintIcon(p, QRectF(rect()), m_icon, 22, c.primary);
    }

private:
    char16_t m_icon;
};

} // namespace

ChatFoldersScreen::ChatFoldersScreen(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_view(new ChatFoldersScreenView(context, this))
{
    setObjectName(QString(ChatFoldersRoute::name));
    const ColorScheme &c = AppTheme::current().scheme();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 8, 0);
    header->addWidget(new TopAppBar(QStringLiteral("Управление папками"), this), 1);
    m_createAction = new IconButton(MaterialIcons::createNewFolder, this);
    m_createAction->setObjectName(QStringLiteral("createFolderAction"));
    m_createAction->setToolTip(QStringLiteral("Создать папку"));
    m_createAction->setAccessibleName(QStringLiteral("Создать папку"));
    m_createAction->setColor(c.primary);
    connect(m_createAction, &QAbstractButton::clicked, m_view, &ChatFoldersScreenView::openEditor);
    header->addWidget(m_createAction);
    outer->addLayout(header);
    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_body, 1);

    // The view state decides when a deletion needs consent; the screen supplies the dialog, which
    // needs a widget to open over.
    m_view->setConfirmDelete([this](QString name) {
        Confirmation confirmation;
        confirmation.title = QStringLiteral("Удалить папку?");
        confirmation.text = QStringLiteral("Вы уверены, что хотите окончательно удалить папку \"%1\"? "
                                           "Диалоги внутри неё не пострадают.")
                                .arg(name);
        confirmation.confirmText = QStringLiteral("Удалить");
        confirmation.dialogName = QStringLiteral("deleteFolderDialog");
        return askConfirmation(this, confirmation);
    });
    connect(m_view, &ChatFoldersScreenView::changed, this, &ChatFoldersScreen::rebuild);
    connect(m_view, &ChatFoldersScreenView::snackRequested, this,
        [this](const QString &text, bool isError) { showSnack(this, text, isError); });
    // A slot cannot await, so the coroutine is detached; the text tells which task it was.
    connect(m_view, &ChatFoldersScreenView::editorRequested, this,
        [this] { detach(showEditor(), QStringLiteral("ChatFoldersScreen: editor")); });
    connect(m_view, &ChatFoldersScreenView::folderSetupRequested, this,
        [this] { detach(showFolderSetup(), QStringLiteral("ChatFoldersScreen: folder setup")); });
    // Draws the view state as it stands before the load starts. The changed signal is already
    // connected, so what the load brings is drawn too.
    rebuild();
    detach(m_view->loadFolders(), QStringLiteral("ChatFoldersScreen: load"));
}

ChatFoldersScreen::~ChatFoldersScreen()
{
    // The view state is a child object, deleted only after this body by the base destructor.
    // Disposing of it here ends its work while the screen is still whole.
    m_view->dispose();
}

void ChatFoldersScreen::rebuild()
{
    // The header button lives outside the body and survives each rebuild, so its state is set here
    // by hand.
    m_createAction->setEnabled(!m_view->isLoading());
    // Each branch below adds exactly one widget, so the previous one has to go first. Pointers to
    // widgets in the body must not be kept across a rebuild.
    clearLayout(m_bodyLayout);
    // Tested before emptiness: a first load has no folders yet and would otherwise claim that
    // there are none.
    if (m_view->isLoading()) {
        auto *loading = new LoadingList(m_body, kPlaceholderCards);
        loading->setObjectName(QStringLiteral("foldersLoading"));
        m_bodyLayout->addWidget(loading);
        return;
    }
    if (m_view->folders().isEmpty()) {
        auto *empty = new EmptyState(MaterialIcons::folderOpen, QStringLiteral("Папки отсутствуют"),
            QStringLiteral("Создайте кастомную папку, чтобы упорядочить ваши чаты по работе, учёбе или личным темам."),
            QStringLiteral("Создать первую папку"), m_body);
        empty->setObjectName(QStringLiteral("foldersEmpty"));
        connect(empty, &EmptyState::actionTriggered, m_view, &ChatFoldersScreenView::openEditor);
        m_bodyLayout->addWidget(empty);
        return;
    }
    m_bodyLayout->addWidget(buildCards());
}

// Builds one card per folder, in the order the view state holds them. The returned holder is
// already a child of m_body; the caller only has to place it in the layout.
QWidget *ChatFoldersScreen::buildCards()
{
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    auto *holder = new QWidget(m_body);
    holder->setObjectName(QStringLiteral("folderCards"));
    QWidget *page = addScrollColumn(holder, kMaxContentWidth, QMargins(16, 8, 16, 16));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    for (const QJsonValue &value : m_view->folders()) {
        const QJsonObject folder = value.toObject();
        // An id that cannot be read becomes 0, and that 0 goes into the object names and the
        // delete call alike.
        const qint64 id = json::toInt(folder.value(QLatin1String("id"))).value_or(0);
        const QString name = json::toText(folder.value(QLatin1String("name")));
        auto *card = new Card(page);
        card->setObjectName(QStringLiteral("folderCard_%1").arg(id));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(14, 12, 8, 12);
        row->setSpacing(12);
        row->addWidget(new IconCircle(folderIconFor(folder.value(QLatin1String("icon"))), card));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        TextStyle titleStyle = theme.text().titleMedium;
        titleStyle.weight = QFont::Bold;
        // Names come from the server: plain text only.
        QLabel *title = themedLabel(name, titleStyle, c.onSurface, card);
        title->setObjectName(QStringLiteral("folderName"));
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(false);
        // The name's own width is ignored, so a long name is cut at the space left beside the
        // buttons and does not widen the card.
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(title);
        // A missing or malformed "items" reads as an empty array, so the count shows 0.
        QLabel *count = themedLabel(
            QStringLiteral("Диалогов в папке: %1").arg(folder.value(QLatin1String("items")).toArray().size()),
            theme.text().bodySmall, c.onSurfaceVariant, card);
        count->setObjectName(QStringLiteral("folderCount"));
        texts->addWidget(count);
        row->addLayout(texts, 1);
        auto *setup = new IconButton(MaterialIcons::add, card);
        setup->setObjectName(QStringLiteral("setupFolder_%1").arg(id));
        setup->setToolTip(QStringLiteral("Добавить диалоги"));
        setup->setAccessibleName(QStringLiteral("Добавить диалоги"));
        setup->setColor(c.primary);
        // The folder is captured by value because the loop variable is gone by the time of the
        // click. The setup therefore opens with the folder as it was when the card was drawn.
        connect(setup, &QAbstractButton::clicked, m_view, [view = m_view, folder] { view->openFolderSetup(folder); });
        row->addWidget(setup);
        auto *remove = new IconButton(MaterialIcons::deleteOutline, card);
        remove->setObjectName(QStringLiteral("deleteFolder_%1").arg(id));
        remove->setToolTip(QStringLiteral("Удалить папку"));
        remove->setAccessibleName(QStringLiteral("Удалить папку"));
        remove->setColor(c.error);
        // Captures the view state and not the screen; it is also the context object, so the
        // connection ends with it.
        connect(remove, &QAbstractButton::clicked, m_view, [view = m_view, id, name] {
            detach(view->deleteFolder(id, name), QStringLiteral("ChatFoldersScreen: delete"));
        });
        row->addWidget(remove);
        column->addWidget(card);
    }
    // Takes up the spare height, so that a few cards stay at the top instead of spreading out.
    column->addStretch(1);
    return holder;
}

// Opens the folder editor with the users and groups known now, and loads the folders again when
// the editor reports completion. Nothing of the screen is used after the await, so only the
// callback needs the guard.
QCoro::Task<void> ChatFoldersScreen::showEditor()
{
    const LifeGuard guard(this);
    // A local copy lets the callback do without `this`. The view state is the screen's child and
    // dies with it, so the guard also tells whether this pointer is still good.
    ChatFoldersScreenView *view = m_view;
    FolderEditorDialog config { view->users(), view->groups(), [view, guard] {
                                   if (guard.alive())
                                       detach(view->loadFolders(), QStringLiteral("ChatFoldersScreen: load"));
                               } };
    co_await showFolderEditorDialog(this, m_context, std::move(config));
}

// Shows the setup dialog for the folder that the view state has prepared, then tells the view
// state how it ended. The dialog works on the view state directly, so only a yes or no comes back.
QCoro::Task<void> ChatFoldersScreen::showFolderSetup()
{
    Navigator *navigator = Navigator::of(this);
    // Without a navigator there is nowhere to show the dialog, and without a prepared setup it
    // would have nothing to edit.
    if (!navigator || !m_view->folderSetup())
        co_return;
    const LifeGuard guard(this);
    const QVariant done = co_await navigator->showDialog(new FolderSetupDialog(*m_view), true);
    // The screen may have been destroyed during the wait, and m_view with it. An empty QVariant
    // reads as false, so a dialog closed without a result counts as not done.
    if (guard.alive())
        m_view->closeFolderSetup(done.toBool());
}
