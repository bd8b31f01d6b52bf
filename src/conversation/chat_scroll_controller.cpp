/*
 * Keeps the scroll position last reported by the view and passes jump requests on as signals;
 * nothing here moves the list itself.
 */
#include "conversation/chat_scroll_controller.h"

ChatScrollController::ChatScrollController(QObject *parent)
    : QObject(parent)
{ }

ChatScrollController::~ChatScrollController() = default;

void ChatScrollController::setPosition(double offset, double maxExtent)
{
    m_hasPosition = true;
    m_offset = offset;
    m_maxExtent = maxExtent;
    Q_EMIT positionChanged();
}

void ChatScrollController::clearPosition()
{
    // The old offset and extent stay readable, so hasPosition() must be checked first.
    m_hasPosition = false;
}

void ChatScrollController::jumpToNewest()
{
    if (!m_hasPosition)
        return;
    m_offset = 0;
    Q_EMIT jumpToNewestRequested();
}

void ChatScrollController::scrollToIndex(int index, int durationMs)
{
    Q_EMIT scrollToIndexRequested(index, durationMs);
}
