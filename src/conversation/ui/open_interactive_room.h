#pragma once

#include <QString>

#include <optional>

class AppContext;
class QWidget;

// Opens a group's interactive room from `from` (the chat screen's banner, the
// composer's "Интерактив"): only for a group, with the stored "myName"
// ("User" when absent) and "myAvatarUrl", as "DesktopInteractiveRoomScreen"
// when the window is wider than 800 logical pixels, else
// "InteractiveRoomScreen", pushed while `from` is still shown. False when
// nothing was opened.
bool openInteractiveRoom(
    QWidget *from, AppContext &context, qint64 myId, std::optional<qint64> groupId, const QString &title);
