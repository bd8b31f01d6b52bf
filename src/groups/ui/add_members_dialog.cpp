/*
 * Builds a tick list of users to add to a group and sends the ticked ids. A click goes through the
 * row delegate into the model's check state, the model reports the change, and the add button is
 * enabled while at least one id is picked. addPicked() then sends the request, closes the dialog,
 * has the page reload its members and shows the result there. Dialog and page can each vanish
 * during a wait, so both are checked again after it.
 */
#include "groups/ui/add_members_dialog.h"

#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/net/api_client.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/dialog_buttons.h"
#include "core/ui/widgets/themed_label.h"
#include "groups/add_members_model.h"
#include "groups/group_settings_screen_view.h"
#include "groups/groups_log.h"

#include <QDebug>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// A check-box tile: a click anywhere on the row ticks or unticks it, as on a
// touch screen, and the rows are tall enough to hit.
class TickRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Raises only the height: a row of 20 px becomes 48, one of 60 stays 60, and the width is left
    // as the base class gives it.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index).expandedTo(QSize(0, 48));
    }

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
                return false;
            // Whatever is not Checked counts as unticked, so a row without a check state is asked
            // to become Checked.
            const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            return model->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        }
        // Taken here so that the base class does not act on them too. The release does the
        // toggling, so a double click, with its two releases, toggles twice.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            return true;
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
};

} // namespace

AddMembersDialog::AddMembersDialog(
    GroupSettingsScreenView &view, ApiClient &api, const QJsonArray &users, QWidget *parent)
    : QWidget(parent)
    , m_view(&view)
    , m_api(api)
    , m_groupId(view.groupId())
    , m_model(new AddMembersModel(users, view.members(), this))
{
    setObjectName(QStringLiteral("addMembersDialog"));
    setMinimumWidth(360);
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const QString title = view.translated("add_members");
    TextStyle titleStyle = theme.text().headlineSmall;
    titleStyle.weight = QFont::Bold;
    QLabel *heading = themedLabel(title, titleStyle, c.onSurface, this);
    heading->setTextFormat(Qt::PlainText);
    column->addWidget(heading);

    // Without users no list is built: m_list stays null and list() returns null.
    if (m_model->noUsers()) {
        QLabel *none = themedLabel(view.translated("no_available_users"), theme.text().bodyMedium, c.onSurfaceVariant, this);
        none->setObjectName(QStringLiteral("noUsersText"));
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none);
    } else {
        m_list = new QListView(this);
        m_list->setObjectName(QStringLiteral("addMembersList"));
        m_list->setFrameShape(QFrame::NoFrame);
        // The view measures one row and uses its size for the others, so the rows must keep a
        // common height.
        m_list->setUniformItemSizes(true);
        m_list->setSelectionMode(QAbstractItemView::NoSelection);
        m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Keeps text editors from opening on the rows; ticking still works because it goes through
        // the delegate's editorEvent().
        m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_list->setFont(AppTheme::font(theme.text().bodyLarge));
        m_list->setSpacing(2);
        m_list->setMinimumHeight(320);
        m_list->setAutoFillBackground(false);
        m_list->viewport()->setAutoFillBackground(false);
        m_list->setModel(m_model);
        m_list->setItemDelegate(new TickRowDelegate(m_list));
        column->addWidget(m_list, 1);
    }

    QHBoxLayout *buttons = dialogButtonRow(column);
    MaterialButton *cancel = dialogButton(
        buttons, view.translated("cancel"), QStringLiteral("cancel"), MaterialButton::Style::text, this);
    // The button names the action with the title's first word ("Добавить").
    m_add = dialogButton(buttons, title.section(u' ', 0, 0), QStringLiteral("addPicked"), MaterialButton::Style::filled, this);
    // Disabled until the model first reports a change; from then on pickedChanged alone decides.
    m_add->setEnabled(false);
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->closeOverlay(this);
    });
    connect(m_add, &QAbstractButton::clicked, this,
        [this] { detach(addPicked(), QStringLiteral("AddMembersDialog: add")); });
    connect(m_model, &AddMembersModel::pickedChanged, this,
        [this] { m_add->setEnabled(!m_model->pickedIds().isEmpty()); });
}

QCoro::Task<void> AddMembersDialog::addPicked()
{
    // Needed after the request to tell whether the dialog still exists; asking any member for that
    // would already touch a dead object.
    const LifeGuard self(this);
    // The page may go while the request runs: only these are used after it.
    QPointer<GroupSettingsScreenView> view = m_view;
    try {
        co_await m_api.addGroupMembers(m_groupId, m_model->pickedIds());
    } catch (const std::exception &error) {
        qCWarning(lcGroups).noquote() << "AddMembersDialog: the members were not added:" << error.what();
        // The error is shown by the page, not the dialog, so this branch needs only the page to be
        // alive. It returns before the close below, which is what leaves the ticks in place for
        // another try.
        if (view)
            view->showSnack(view->translated("error"), true);
        co_return;
    }
    // Navigator::of() is given the widget itself, so it is called only while the dialog is alive.
    // Without a navigator the steps below are skipped.
    Navigator *navigator = self.alive() ? Navigator::of(this) : nullptr;
    if (!navigator)
        co_return;
    // From here on the dialog may be gone, so the rest uses only the local page pointer and no
    // member.
    navigator->closeOverlay(this, true);
    if (!view)
        co_return;
    // The page may also go during this reload, hence the second check. The success text comes
    // after it, when the reload has ended.
    co_await view->loadMembers();
    if (view)
        view->showSnack(view->translated("members_added_success"), false);
}
