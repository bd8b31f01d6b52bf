/*
 * Matches messages against the open topic and deletes topics on the server.
 */
#include "conversation/chat_topics.h"

#include "core/net/api_client.h"
#include "core/store/chat_message.h"

bool ChatTopics::shows(const ChatMessage &message) const
{
    return message.topicId() == m_current;
}

QCoro::Task<void> ChatTopics::remove(ApiClient &api, qint64 groupId, qint64 topicId, LifeGuard g)
{
    co_await api.deleteTopic(groupId, topicId);
    // Another topic may have been selected during the request; that one stays open.
    if (g.current() && m_current == topicId)
        m_current.reset();
}
