/*
 * Finds the navigator that `from` belongs to and hands it the group's room, giving up early
 * without a group or a navigator.
 */
#include "conversation/ui/open_interactive_room.h"

#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/open_interactive_room.h"

#include <QWidget>

bool openInteractiveRoom(
    QWidget *from, AppContext &context, std::optional<qint64> groupId, const QString &title)
{
    if (!groupId)
        return false;
    Navigator *navigator = Navigator::of(from);
    if (!navigator)
        return false;
    openInteractiveRoom(*navigator, context, *groupId, title);
    return true;
}
