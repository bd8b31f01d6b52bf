#include "profile/profile_log.h"

Q_LOGGING_CATEGORY(lcProfile, "velmora.profile")
