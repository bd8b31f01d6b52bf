#pragma once

// Finding and clicking a member's row on the group settings page.
#include "groups/group_member_list_model.h"
#include "groups/ui/group_member_delegate.h"
#include "groups/ui/group_settings_screen.h"

#include <QListView>
#include <QTest>

// The member row of `userId` on the page, scrolled into view; empty when
// the page does not list that member.
inline QRect memberRowRect(GroupSettingsScreen *screen, qint64 userId)
{
    auto *model = static_cast<GroupMemberListModel *>(screen->list()->model());
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->memberAt(row).value(QLatin1String("id")).toInteger() == userId) {
            screen->list()->scrollTo(model->index(row));
            return screen->list()->visualRect(model->index(row));
        }
    }
    return {};
}

// Clicks the button of `action` on the member row of `userId`; false when
// the row has no such button.
inline bool clickMemberAction(GroupSettingsScreen *screen, qint64 userId, GroupMemberDelegate::Action action)
{
    const QRect row = memberRowRect(screen, userId);
    if (!row.isValid())
        return false;
    auto *model = static_cast<GroupMemberListModel *>(screen->list()->model());
    const QModelIndex index = screen->list()->indexAt(row.center());
    const QList<GroupMemberDelegate::Action> actions = screen->delegate()->actionsFor(model->memberAt(index.row()));
    const qsizetype at = actions.indexOf(action);
    if (at < 0)
        return false;
    QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {},
        GroupMemberDelegate::actionRects(row, actions.size()).at(at).center());
    return true;
}
