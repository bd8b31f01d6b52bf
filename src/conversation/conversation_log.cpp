/*
 * Defines the logging category for the conversation code's warnings.
 */
#include "conversation/conversation_log.h"

Q_LOGGING_CATEGORY(lcConversation, "velmora.conversation")
