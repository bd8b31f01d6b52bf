#pragma once

#include <QString>

#include <optional>

class AppContext;
class QWidget;

// Opens a group's interactive room from `from` (the chat screen's banner, the
// composer's "Интерактив") while `from` is still shown: only for a group.
// False when nothing was opened.
bool openInteractiveRoom(
    QWidget *from, AppContext &context, std::optional<qint64> groupId, const QString &title);
