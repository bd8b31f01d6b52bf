#pragma once

#include <QLoggingCategory>

// Marks of the start-up's milestones for the start-up benchmark, silent
// unless "velmora.startup.info=true" is among the logging rules.
Q_DECLARE_LOGGING_CATEGORY(lcStartup)
