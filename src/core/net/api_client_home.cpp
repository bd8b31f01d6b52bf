// Operations of home and search.
#include "core/net/api_client.h"

#include "core/net/api_error.h"
#include "core/net/json_util.h"

#include <QJsonArray>

// An empty object counts as no user, just like an answer that is no object. Nothing is logged in
// any of these cases.
QCoro::Task<std::optional<QJsonObject>> ApiClient::getUserByHandle(QString handle)
{
    try {
        const QJsonValue answer = co_await get(QStringLiteral("/get_user_by_handle/") + pathSegment(handle));
        if (!answer.isObject() || answer.toObject().isEmpty())
            co_return std::nullopt;
        QJsonObject user = answer.toObject();
        // Both keys are written back even if the answer lacked them, so the caller finds them in
        // every user returned.
        for (const char *key : { "avatar_url", "banner_url" }) {
            const QLatin1String field(key);
            user.insert(field, normalizeMediaUrl(json::toText(user.value(field))));
        }
        co_return user;
    } catch (const std::exception &) {
        // Not found and unreachable look the same to the caller.
    }
    co_return std::nullopt;
}

// One entry that is no object discards the whole list, including the users already converted
// before it.
QCoro::Task<QJsonArray> ApiClient::getUsers()
{
    try {
        const QJsonValue answer = co_await get(QStringLiteral("/users"));
        if (!answer.isArray())
            co_return QJsonArray();
        QJsonArray users = answer.toArray();
        for (qsizetype i = 0; i < users.size(); ++i) {
            if (!users.at(i).isObject())
                co_return QJsonArray();
            // toObject() gives a copy, so the changed user reaches the list only through the
            // replace() below.
            QJsonObject user = users.at(i).toObject();
            user.insert(QStringLiteral("avatar_url"),
                normalizeMediaUrl(json::toText(user.value(QLatin1String("avatar_url")))));
            users.replace(i, user);
        }
        co_return users;
    } catch (const std::exception &) {
        // An empty list: the home shows no conversations rather than an error.
    }
    co_return QJsonArray();
}

// Unlike getUsers, a failed request is thrown to the caller here. An answer that is no list still
// counts as having no folders.
QCoro::Task<QJsonArray> ApiClient::getFolders()
{
    const QJsonValue answer = co_await get(QStringLiteral("/folders"));
    if (!answer.isArray())
        co_return QJsonArray();
    const QJsonArray folders = answer.toArray();
    for (const QJsonValue &folder : folders) {
        // One bad entry fails the whole call; the error carries the complete answer, not just the
        // entry, so that body() shows its context.
        if (!folder.isObject())
            throw ApiError(
                ApiError::Kind::BadAnswer, 200, answer, QStringLiteral("a folder that is no object"));
    }
    co_return folders;
}
