/*
 * Keeps two texts apart: what() returns the prefixed detail, userMessage() the user's text.
 */
#include "core/app/startup_error.h"

StartupError::StartupError(Reason reason, const QString &userMessage, const std::string &detail)
    : std::runtime_error("StartupError: " + detail)
    , m_reason(reason)
    , m_userMessage(userMessage)
{ }
