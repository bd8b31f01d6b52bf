/*
 * Defines the logging category object that the rooms' log statements refer to.
 */
#include "rooms/rooms_log.h"

Q_LOGGING_CATEGORY(lcRooms, "velmora.rooms")
