/*
 * Defines the two logging categories; the startup one drops messages below warning by default.
 */
#include "core/core_log.h"
#include "core/startup_log.h"

Q_LOGGING_CATEGORY(lcCore, "velmora.core")
Q_LOGGING_CATEGORY(lcStartup, "velmora.startup", QtWarningMsg)
