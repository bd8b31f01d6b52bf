// Operations of the conversation: sending, history pages, read and view
// marks, edits, deletes, pins, reactions, topics and clearing a chat.
#include "core/net/api_client.h"

#include "core/core_log.h"
#include "core/net/json_util.h"

#include <QDebug>

namespace {

// Turns actions in a conversation into get() and post() requests, with ids in the path or in the
// JSON body. History runs from pageQuery() through fetchMessages() or fetchGroupMessages(), which
// throw on failure, to getMessages() and getGroupMessages(), which log it and give an empty list.
// Some writes, such as editMessage(), let exceptions reach the caller; others, such as
// pinMessage() and markViewed(), log or drop them. The assistant operations hand back even an
// error as text, after assistantText() has picked the wanted field.
QString idText(qint64 id)
{
    return QString::number(id);
}

// Presence decides, not value: an id of 0 is still sent. A last id of 120 without a topic gives
// last_id=120, and two empty optionals give an empty query.
QUrlQuery pageQuery(std::optional<qint64> lastId, std::optional<qint64> topicId)
{
    QUrlQuery query;
    if (lastId)
        query.addQueryItem(QStringLiteral("last_id"), idText(*lastId));
    if (topicId)
        query.addQueryItem(QStringLiteral("topic_id"), idText(*topicId));
    return query;
}

} // namespace

QCoro::Task<QJsonValue> ApiClient::sendMessage(SendMessageRequest request)
{
    co_return co_await sendMessageBody(request.toJson());
}

// Takes a finished body, where sendMessage() builds it from a request. The answer is passed on
// without a check of its type, and exceptions reach the caller.
QCoro::Task<QJsonValue> ApiClient::sendMessageBody(QJsonObject body)
{
    co_return co_await post(QStringLiteral("/send_message"), std::move(body));
}

// Throws for a failed request and for an answer that is not a list, so an empty result here really
// is an empty page.
QCoro::Task<QJsonArray> ApiClient::fetchMessages(qint64 peerId, std::optional<qint64> lastId)
{
    const QJsonValue answer
        = co_await get(QStringLiteral("/get_messages/") + idText(peerId), pageQuery(lastId, {}));
    if (!answer.isArray())
        throw ApiError(ApiError::Kind::BadAnswer, 200, answer, QStringLiteral("the history page is no list"));
    // Objects in the page leave with a "file_url" even if they came without one, because
    // normalizeMediaList() inserts the rewritten text in any case. Entries that are not objects
    // stay untouched.
    co_return normalizeMediaList(answer, QLatin1StringView("file_url"));
}

// Works like fetchMessages(), with the topic as a further filter; without a topicId the parameter
// is left out of the query.
QCoro::Task<QJsonArray> ApiClient::fetchGroupMessages(
    qint64 groupId, std::optional<qint64> lastId, std::optional<qint64> topicId)
{
    const QJsonValue answer
        = co_await get(QStringLiteral("/get_group_messages/") + idText(groupId), pageQuery(lastId, topicId));
    if (!answer.isArray())
        throw ApiError(ApiError::Kind::BadAnswer, 200, answer, QStringLiteral("the history page is no list"));
    co_return normalizeMediaList(answer, QLatin1StringView("file_url"));
}

// An empty list stands for an empty page and for a failed load alike. Code that must know whether
// the history has ended needs fetchMessages() instead.
QCoro::Task<QJsonArray> ApiClient::getMessages(qint64 peerId, std::optional<qint64> lastId)
{
    try {
        co_return co_await fetchMessages(peerId, lastId);
    } catch (const std::exception &error) {
        qCWarning(lcCore).noquote()
            << QStringLiteral("ApiClient: history of user %1 could not be loaded: ").arg(peerId)
                + QString::fromUtf8(error.what());
    }
    co_return QJsonArray();
}

// Hides failures in the same way as getMessages(); fetchGroupMessages() is the variant that
// reports them.
QCoro::Task<QJsonArray> ApiClient::getGroupMessages(
    qint64 groupId, std::optional<qint64> lastId, std::optional<qint64> topicId)
{
    try {
        co_return co_await fetchGroupMessages(groupId, lastId, topicId);
    } catch (const std::exception &error) {
        qCWarning(lcCore).noquote()
            << QStringLiteral("ApiClient: history of group %1 could not be loaded: ").arg(groupId)
                + QString::fromUtf8(error.what());
    }
    co_return QJsonArray();
}

// Unlike getProfile(), this throws instead of returning an empty object, and it leaves the picture
// addresses as the server sent them.
QCoro::Task<QJsonObject> ApiClient::getPeerProfile(qint64 userId)
{
    const QString path = QStringLiteral("/profile/") + idText(userId);
    const QJsonValue answer = co_await get(path);
    if (!answer.isObject())
        throw ApiError::notAnObject(answer, path);
    co_return answer.toObject();
}

// The peer is sent as "sender_id", since the messages being marked are those that came from that
// user. A failure is logged and the caller does not learn of it.
QCoro::Task<void> ApiClient::markRead(qint64 peerId)
{
    QJsonObject body;
    body.insert(QStringLiteral("sender_id"), peerId);
    try {
        co_await post(QStringLiteral("/read_messages"), body);
    } catch (const std::exception &error) {
        qCWarning(lcCore).noquote() << "ApiClient: Read messages error:" << error.what();
    }
}

QCoro::Task<void> ApiClient::markGroupRead(qint64 groupId)
{
    QJsonObject body;
    body.insert(QStringLiteral("group_id"), groupId);
    try {
        co_await post(QStringLiteral("/groups/mark_read"), body);
    } catch (const std::exception &) {
        // A read mark that does not arrive is sent again with the next one.
    }
}

QCoro::Task<void> ApiClient::editMessage(qint64 messageId, QString newText, std::optional<QString> richText)
{
    QJsonObject body;
    body.insert(QStringLiteral("message_id"), messageId);
    body.insert(QStringLiteral("new_text"), newText);
    // The field is sent in both cases: without rich text it is an explicit JSON null, which
    // differs from leaving the key out and from an empty string.
    body.insert(QStringLiteral("rich_text"), richText ? QJsonValue(*richText) : QJsonValue(QJsonValue::Null));
    co_await post(QStringLiteral("/edit_message"), body);
}

// A failure throws, so the caller can keep the message on display until this returns normally.
QCoro::Task<void> ApiClient::deleteMessage(qint64 messageId)
{
    QJsonObject body;
    body.insert(QStringLiteral("message_id"), messageId);
    co_await post(QStringLiteral("/delete_message"), body);
}

// One request serves pinning and unpinning through the flag. The caller gets no sign of a failure,
// which is only logged.
QCoro::Task<void> ApiClient::pinMessage(qint64 messageId, bool isPinned)
{
    QJsonObject body;
    body.insert(QStringLiteral("message_id"), messageId);
    body.insert(QStringLiteral("is_pinned"), isPinned);
    try {
        co_await post(QStringLiteral("/pin_message"), body);
    } catch (const std::exception &error) {
        qCWarning(lcCore).noquote() << "ApiClient: Pin error:" << error.what();
    }
}

// The request carries no flag for adding or removing, just the emoji and the message. Exceptions
// pass to the caller.
QCoro::Task<void> ApiClient::reactToMessage(QString emoji, qint64 messageId)
{
    QJsonObject body;
    body.insert(QStringLiteral("message_id"), messageId);
    body.insert(QStringLiteral("emoji"), emoji);
    co_await post(QStringLiteral("/react_message"), body);
}

// Carries a single option per request; a failed vote is logged and not reported to the caller.
QCoro::Task<void> ApiClient::votePoll(qint64 messageId, qint64 optionId)
{
    QJsonObject body;
    body.insert(QStringLiteral("message_id"), messageId);
    body.insert(QStringLiteral("option_id"), optionId);
    try {
        co_await post(QStringLiteral("/vote_poll"), body);
    } catch (const std::exception &error) {
        qCWarning(lcCore).noquote() << "ApiClient: Vote error:" << error.what();
    }
}

// Returns normally even if the request failed, so its end is no proof that the server acted on the
// message.
QCoro::Task<void> ApiClient::burnMessage(qint64 messageId)
{
    QJsonObject body;
    body.insert(QStringLiteral("message_id"), messageId);
    try {
        co_await post(QStringLiteral("/burn_message"), body);
    } catch (const std::exception &error) {
        qCWarning(lcCore).noquote() << "ApiClient: Burn error:" << error.what();
    }
}

QCoro::Task<void> ApiClient::markViewed(qint64 messageId)
{
    try {
        // The id travels in the path, for example /messages/42/view, and no body is given.
        co_await post(QStringLiteral("/messages/") + idText(messageId) + QStringLiteral("/view"));
    } catch (const std::exception &) {
        // A view that is not counted is no reason to bother anyone.
    }
}

QCoro::Task<QJsonArray> ApiClient::getTopics(qint64 groupId)
{
    try {
        const QJsonValue answer
            = co_await get(QStringLiteral("/groups/") + idText(groupId) + QStringLiteral("/topics"));
        // toArray() gives an empty list for any answer that is not a list, and no warning is
        // logged for that case.
        co_return answer.toArray();
    } catch (const std::exception &error) {
        qCWarning(lcCore).noquote()
            << QStringLiteral("ApiClient: topics of group %1 could not be loaded: ").arg(groupId)
                + QString::fromUtf8(error.what());
    }
    co_return QJsonArray();
}

// The group is named in the path and the body holds the title alone. The answer is dropped, so a
// caller that needs the new topic's id has to load the topics again.
QCoro::Task<void> ApiClient::createTopic(qint64 groupId, QString title)
{
    QJsonObject body;
    body.insert(QStringLiteral("title"), title);
    co_await post(QStringLiteral("/groups/") + idText(groupId) + QStringLiteral("/topics"), body);
}

// In contrast to createTopic(), a failure ends in the log and does not reach the caller.
QCoro::Task<void> ApiClient::deleteTopic(qint64 groupId, qint64 topicId)
{
    QJsonObject body;
    body.insert(QStringLiteral("topic_id"), topicId);
    try {
        co_await post(QStringLiteral("/groups/") + idText(groupId) + QStringLiteral("/delete_topic"), body);
    } catch (const std::exception &error) {
        qCWarning(lcCore).noquote() << "ApiClient: Ошибка удаления топика:" << error.what();
    }
}

// Failures throw, so local messages should be dropped only after this has returned.
QCoro::Task<void> ApiClient::clearHistory(qint64 otherUserId)
{
    QJsonObject body;
    body.insert(QStringLiteral("other_id"), otherUserId);
    co_await post(QStringLiteral("/clear_history"), body);
}

namespace {

// The named text of an assistant answer; the fallback when it is absent or
// null; an error for anything else, so that the caller reports it.
QString assistantText(
    const QJsonValue &answer, const QString &path, const QString &key, const QString &fallback)
{
    if (!answer.isObject())
        throw ApiError::notAnObject(answer, path);
    // With the key "summary", a null value gives the fallback, "" is returned as an empty text
    // without the fallback, and the number 5 throws.
    const QJsonValue value = answer.toObject().value(key);
    if (value.isUndefined() || value.isNull())
        return fallback;
    if (!value.isString())
        throw std::runtime_error("the answer's text is not a string");
    return value.toString();
}

} // namespace

// The caller gets text to show in either case: a standard exception becomes a message with a fixed
// prefix. The return type does not tell a summary from an error.
QCoro::Task<QString> ApiClient::summarizeChat(QString context)
{
    QJsonObject body;
    body.insert(QStringLiteral("context"), context);
    QString text;
    try {
        const QString path = QStringLiteral("/ai/summarize");
        const QJsonValue answer = co_await post(path, body);
        text = assistantText(
            answer, path, QStringLiteral("summary"), QStringLiteral("Не удалось создать саммари"));
    } catch (const std::exception &error) {
        text = QString::fromUtf8(error.what());
        text.prepend(QStringLiteral("Ошибка генерации саммари: "));
    }
    co_return text;
}

// Treats errors like summarizeChat(), but reads the answer from "reply" and sends the question
// along with the context.
QCoro::Task<QString> ApiClient::aiSearchChat(QString query, QString context)
{
    QJsonObject body;
    body.insert(QStringLiteral("query"), query);
    body.insert(QStringLiteral("context"), context);
    QString text;
    try {
        const QString path = QStringLiteral("/ai/search-chat");
        const QJsonValue answer = co_await post(path, body);
        text
            = assistantText(answer, path, QStringLiteral("reply"), QStringLiteral("Не удалось найти ответ."));
    } catch (const std::exception &error) {
        text = QString::fromUtf8(error.what());
        text.prepend(QStringLiteral("Ошибка поиска ИИ: "));
    }
    co_return text;
}

// Reports a failure by exception, whereas unblockUser() reports it by its return value.
QCoro::Task<void> ApiClient::blockUser(qint64 userId)
{
    QJsonObject body;
    body.insert(QStringLiteral("target_id"), userId);
    co_await post(QStringLiteral("/block_user"), body);
}

// False means that the request threw and was logged; the server's answer itself is not examined.
QCoro::Task<bool> ApiClient::unblockUser(qint64 userId)
{
    QJsonObject body;
    body.insert(QStringLiteral("target_id"), userId);
    bool accepted = true;
    try {
        co_await post(QStringLiteral("/unblock_user"), body);
    } catch (const std::exception &error) {
        qCWarning(lcCore).noquote() << "Ошибка разблокировки: " + QString::fromUtf8(error.what());
        accepted = false;
    }
    co_return accepted;
}
