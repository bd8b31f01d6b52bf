#pragma once

#include <QLoggingCategory>

// The log of end-to-end encryption, keys and their screens; lines begin with the class name and a colon.
Q_DECLARE_LOGGING_CATEGORY(lcSecurity)
