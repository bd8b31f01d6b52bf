#include "conversation/ui/open_interactive_room.h"

#include "core/app/app_context.h"
#include "core/app/room_screen_arguments.h"
#include "core/app/screen_registry.h"
#include "core/ui/navigation/navigator.h"
#include "platform/preferences.h"

#include <QWidget>

namespace {
constexpr int kWideWindow = 800;
} // namespace

bool openInteractiveRoom(
    QWidget *from, AppContext &context, qint64 myId, std::optional<qint64> groupId, const QString &title)
{
    if (!groupId)
        return false;
    Navigator *navigator = Navigator::of(from);
    if (!navigator)
        return false;
    const Preferences &preferences = context.preferences();
    const RoomScreenArguments room { myId,
        preferences.getString(QStringLiteral("myName")).value_or(QStringLiteral("User")),
        preferences.getString(QStringLiteral("myAvatarUrl")).value_or(QString()), *groupId, title };
    const bool wide = navigator->host()->width() > kWideWindow;
    const QString screen
        = wide ? QStringLiteral("DesktopInteractiveRoomScreen") : QStringLiteral("InteractiveRoomScreen");
    navigator->push(context.screens().create(screen, room.toMap()));
    return true;
}
