/*
 * Defines the lcSecurity logging category under the name "velmora.security".
 */
#include "security/security_log.h"

Q_LOGGING_CATEGORY(lcSecurity, "velmora.security")
