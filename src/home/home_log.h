#pragma once

#include <QLoggingCategory>

// The log of home and search; lines begin with the class name and a colon.
Q_DECLARE_LOGGING_CATEGORY(lcHome)
