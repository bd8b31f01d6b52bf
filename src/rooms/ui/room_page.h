#pragma once

#include "core/app/room_screen_arguments.h"

#include <QWidget>

// What both room layouts show until the room's parts (watch party, voice
// stage, whiteboard, soundboard) come: the room's name over the group's
// interactive hub. The page keeps the arguments it was opened with.
class RoomPage : public QWidget
{
    Q_OBJECT
public:
    RoomPage(RoomScreenArguments arguments, const QString &layoutName, QWidget *parent = nullptr);

    const RoomScreenArguments &arguments() const { return m_arguments; }

private:
    RoomScreenArguments m_arguments;
};
