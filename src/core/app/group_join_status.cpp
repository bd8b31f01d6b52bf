/*
 * Reads the server's answer to a group join: its status as an enum, the notice for a filed request
 * and the server's own message. The functions share no state. An unknown status is tolerated,
 * while a message of the wrong type throws.
 */
#include "core/app/group_join_status.h"

#include <stdexcept>

GroupJoinStatus groupJoinStatus(const QJsonObject &answer)
{
    // A missing or non-text status equals none of the names below and ends as other.
    const QJsonValue status = answer.value(QLatin1String("status"));
    if (status == QLatin1String("joined"))
        return GroupJoinStatus::joined;
    if (status == QLatin1String("request_sent"))
        return GroupJoinStatus::requestSent;
    if (status == QLatin1String("pending_request"))
        return GroupJoinStatus::pendingRequest;
    return GroupJoinStatus::other;
}

std::optional<QString> groupJoinRequestText(GroupJoinStatus status)
{
    switch (status) {
    case GroupJoinStatus::requestSent:
        return QStringLiteral("Заявка отправлена");
    case GroupJoinStatus::pendingRequest:
        return QStringLiteral("Заявка на рассмотрении");
    case GroupJoinStatus::joined:
    case GroupJoinStatus::other:
        break;
    }
    return std::nullopt;
}

std::optional<QString> groupJoinMessage(const QJsonObject &answer)
{
    const QJsonValue message = answer.value(QLatin1String("message"));
    if (message.isUndefined() || message.isNull())
        return std::nullopt;
    // toString() would turn a number or an object into an empty text, hiding the malformed answer,
    // so the type is checked first.
    if (!message.isString())
        throw std::runtime_error("the join answer's \"message\" is no text");
    return message.toString();
}
