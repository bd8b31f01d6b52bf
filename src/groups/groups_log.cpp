/*
 * Defines the log category that groups code shares.
 */
#include "groups/groups_log.h"

// Qt's logging rules select the category by this string.
Q_LOGGING_CATEGORY(lcGroups, "velmora.groups")
