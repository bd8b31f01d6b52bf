#pragma once

#include <QString>

class AppContext;
class Navigator;

// Pushes a group's interactive room on `navigator`: the wide layout when the
// window is wide, else the compact one. The layout is chosen once, here;
// resizing the window later keeps it. The room takes the signed-in user from
// the context's session.
void openInteractiveRoom(Navigator &navigator, AppContext &context, qint64 groupId, const QString &roomName);
