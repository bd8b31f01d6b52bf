/*
 * Defines the logging category that the media classes write their lines to.
 */
#include "media/media_log.h"

Q_LOGGING_CATEGORY(lcMedia, "velmora.media")
