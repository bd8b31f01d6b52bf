#pragma once

#include <QLoggingCategory>

// "velmora.profile": profile and settings, their screens included.
Q_DECLARE_LOGGING_CATEGORY(lcProfile)
