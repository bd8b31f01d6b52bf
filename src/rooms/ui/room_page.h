#pragma once

#include "core/app/core_routes.h"
#include "core/session/session.h"

#include <QWidget>

// Who enters the room: the signed-in user, "User" when no name is stored.
struct RoomMember
{
    qint64 myId = 0;
    QString myName;
    QString myAvatarUrl;

    static RoomMember of(const Session &session)
    {
        return { session.myId.value_or(0), session.myName.value_or(QStringLiteral("User")),
            session.myAvatarUrl.value_or(QString()) };
    }
};

// What both room layouts show until the room's parts (watch party, voice
// stage, whiteboard, soundboard) come: the room's name over the group's
// interactive hub. The page keeps whom and what it was opened with.
class RoomPage : public QWidget
{
    Q_OBJECT
public:
    RoomPage(
        RoomMember me, RoomScreenArguments arguments, const QString &layoutName, QWidget *parent = nullptr);

    const RoomMember &me() const { return m_me; }
    const RoomScreenArguments &arguments() const { return m_arguments; }

private:
    RoomMember m_me;
    RoomScreenArguments m_arguments;
};
