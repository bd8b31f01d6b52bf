#pragma once

#include <QLoggingCategory>

// The log of the media subsystem; lines begin with the class name and a colon.
Q_DECLARE_LOGGING_CATEGORY(lcMedia)
