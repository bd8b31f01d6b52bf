#pragma once

#include <QLoggingCategory>

// "velmora.rooms": the group rooms, their screens included.
Q_DECLARE_LOGGING_CATEGORY(lcRooms)
