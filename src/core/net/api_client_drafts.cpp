// Operations of drafts: the server keeps a copy the client never reads back.
#include "core/net/api_client.h"

namespace {

// Saving and deleting share this helper so that both name a conversation with the same three keys.
// An id of 0 is written out like any other value.
QJsonObject conversationBody(qint64 targetId, qint64 groupId, qint64 topicId)
{
    QJsonObject body;
    body.insert(QStringLiteral("target_id"), targetId);
    body.insert(QStringLiteral("group_id"), groupId);
    body.insert(QStringLiteral("topic_id"), topicId);
    return body;
}

} // namespace

// Nothing is caught here: a failed request is thrown on to whoever awaits the task.
QCoro::Task<void> ApiClient::upsertDraft(
    qint64 targetId, qint64 groupId, qint64 topicId, QString encryptedText, QString richText)
{
    QJsonObject body = conversationBody(targetId, groupId, topicId);
    body.insert(QStringLiteral("encrypted_text"), encryptedText);
    body.insert(QStringLiteral("rich_text"), richText);
    co_await post(QStringLiteral("/drafts"), body);
}

QCoro::Task<void> ApiClient::deleteDraft(qint64 targetId, qint64 groupId, qint64 topicId)
{
    const QJsonObject body = conversationBody(targetId, groupId, topicId);
    // The ids go out as the body of the delete call, not as part of its path.
    co_await del(QStringLiteral("/drafts"), QJsonValue(body));
}
