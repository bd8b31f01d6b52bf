// The actions on a whole conversation: the assistant's summary and handing
// the chat back to the assistant.
#include "conversation/chat_provider.h"

#include "conversation/conversation_log.h"
#include "core/net/api_client.h"

#include <QDebug>
#include <QJsonObject>

QCoro::Task<void> ChatProvider::resolveEscalation()
{
    if (m_isGroup || m_peerId == 0 || m_peerId == systemAccountId)
        co_return;
    const Guard g = guard();
    ApiClient &api = m_api;
    QJsonObject body;
    body.insert(QStringLiteral("peer_id"), m_peerId);
    try {
        const QJsonObject answer
            = (co_await api.post(QStringLiteral("/ai/escalations/resolve"), body)).toObject();
        if (!g.current() || answer.value(QLatin1String("status")).toString() != QLatin1String("success"))
            co_return;
        m_hasEscalation = false;
        notifyIfAlive();
    } catch (const std::exception &) {
        // The banner stays: the user may try again.
    }
}

QCoro::Task<void> ChatProvider::summarize()
{
    if (m_messageList.isEmpty())
        co_return;
    const Guard g = guard();
    m_summarizing = true;
    notifyIfAlive();
    ApiClient &api = m_api;
    const QString summary = co_await api.summarizeChat(exportText());
    if (!g.current())
        co_return;
    m_summary = summary;
    m_summarizing = false;
    notifyIfAlive();
}

void ChatProvider::clearSummary()
{
    m_summary.reset();
    notifyIfAlive();
}

QCoro::Task<void> ChatProvider::selectTopic(std::optional<qint64> topicId)
{
    const Guard g = guard();
    m_topicId = topicId;
    notifyIfAlive();
    co_await refreshMessages();
    if (!g.current())
        co_return;
    co_await restoreDraft();
}

QCoro::Task<void> ChatProvider::deleteTopic(qint64 topicId)
{
    if (!m_groupId)
        co_return;
    const Guard g = guard();
    ApiClient &api = m_api;
    try {
        co_await api.deleteTopic(*m_groupId, topicId);
        if (!g.current())
            co_return;
        if (m_topicId == topicId)
            m_topicId.reset();
        co_await refreshMessages();
    } catch (const std::exception &error) {
        qCWarning(lcConversation).noquote()
            << QStringLiteral("Failed to delete selected topic: ") + QString::fromUtf8(error.what());
    }
}
