/*
 * Defines the logging category that the header only declares.
 */
#include "home/home_log.h"

Q_LOGGING_CATEGORY(lcHome, "velmora.home")
