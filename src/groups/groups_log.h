#pragma once

#include <QLoggingCategory>

// The log of the groups subsystem; lines begin with the class name and a colon.
Q_DECLARE_LOGGING_CATEGORY(lcGroups)
