// Operations of groups and channels.
#include "core/net/api_client.h"

#include "core/core_log.h"
#include "core/net/api_error.h"
#include "core/net/json_util.h"

#include <QDebug>
#include <QMimeDatabase>

#include <memory>

// Gives nullopt for a null answer, for an answer of the wrong shape and for a failed request; the
// last two also leave a warning in the log.
QCoro::Task<std::optional<QJsonObject>> ApiClient::getGroupByHandle(QString handle)
{
    try {
        const QString path = QStringLiteral("/groups/by_handle/") + pathSegment(handle);
        const QJsonValue answer = co_await get(path);
        // Tested before the shape check, so that a null answer ends quietly instead of being
        // thrown and logged as a bad one.
        if (answer.isNull())
            co_return std::nullopt;
        // This throw is caught just below, which turns it into the same log line and nullopt as a
        // failed request.
        if (!answer.isObject())
            throw ApiError::notAnObject(answer, path);
        QJsonObject group = answer.toObject();
        // insert() replaces the value under an existing key, and adds the key where the answer had
        // none, so the result has "avatar_url" in either case.
        group.insert(QStringLiteral("avatar_url"),
            normalizeMediaUrl(json::textOr(group, QLatin1StringView("avatar_url"))));
        co_return group;
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "ApiClient: Ошибка получения группы по handle:" << e.what();
    }
    co_return std::nullopt;
}

// The list is all or nothing: a single element that is no object, as in [{...}, 5], makes the
// result empty.
QCoro::Task<QJsonArray> ApiClient::getMyGroups()
{
    try {
        const QJsonValue answer = co_await get(QStringLiteral("/groups/my"));
        if (!answer.isArray())
            co_return QJsonArray();
        // This check has to come before normalizeMediaList, which leaves elements that are no
        // object in the list as they came.
        for (const QJsonValue &group : answer.toArray()) {
            if (!group.isObject())
                co_return QJsonArray();
        }
        co_return normalizeMediaList(answer, QLatin1StringView("avatar_url"));
    } catch (const std::exception &) {
        // Callers take a failure for a user without groups.
    }
    co_return QJsonArray();
}

// Unlike getMyGroups, this does not check the elements, so a caller has to expect entries that are
// no object. An empty array may also mean that the request failed.
QCoro::Task<QJsonArray> ApiClient::getGroupMembers(qint64 groupId)
{
    try {
        const QJsonValue answer = co_await get(
            QStringLiteral("/groups/") + QString::number(groupId) + QStringLiteral("/members"));
        co_return normalizeMediaList(answer, QLatin1StringView("avatar_url"));
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "ApiClient: the members of group" << groupId
                                    << "could not be read:" << e.what();
    }
    co_return QJsonArray();
}

QCoro::Task<std::optional<QString>> ApiClient::generateInviteCode(qint64 groupId)
{
    try {
        QJsonObject body;
        body.insert(QLatin1String("group_id"), groupId);
        const QJsonValue answer = co_await post(QStringLiteral("/groups/generate_invite_code"), body);
        // toObject() on anything but an object gives an empty one, whose value() is undefined. The
        // isString() test therefore also covers a wrong answer shape, which ends as nullopt
        // without a log line.
        const QJsonValue code = answer.toObject().value(QLatin1String("invite_code"));
        if (code.isString())
            co_return code.toString();
    } catch (const std::exception &e) {
        qCInfo(lcCore).noquote() << "ApiClient: no invite code for group" << groupId << ":" << e.what();
    }
    co_return std::nullopt;
}

// The body is sent exactly as the caller built it; only the group id is added, through the path.
QCoro::Task<void> ApiClient::updateGroupPermissions(qint64 groupId, QJsonObject body)
{
    co_await post(QStringLiteral("/groups/") + QString::number(groupId) + QStringLiteral("/permissions"),
        std::move(body));
}

QCoro::Task<void> ApiClient::removeGroupMember(qint64 groupId, qint64 userId)
{
    QJsonObject body;
    body.insert(QLatin1String("group_id"), groupId);
    body.insert(QLatin1String("user_id"), userId);
    co_await post(QStringLiteral("/groups/remove_member"), body);
}

QCoro::Task<void> ApiClient::deleteGroup(qint64 groupId)
{
    QJsonObject body;
    body.insert(QLatin1String("group_id"), groupId);
    co_await post(QStringLiteral("/groups/delete"), body);
}

QCoro::Task<std::optional<QString>> ApiClient::updateGroupAvatar(qint64 groupId, QString imagePath)
{
    // The status is shared with the callback because the form holding that callback is moved into
    // upload(). The callback's own reference keeps the number alive for as long as the callback
    // exists, even beyond this coroutine. The start value 0 stands for no status reported.
    auto status = std::make_shared<int>(0);
    ApiUpload form;
    form.filePath = imagePath;
    // Judged by what the file holds, not by its name.
    form.contentType = QMimeDatabase().mimeTypeForFile(imagePath, QMimeDatabase::MatchContent).name().toLatin1();
    form.fields.append(qMakePair(QString::fromLatin1("group_id"), QString::number(groupId)));
    form.onStatus = [status](int answered) { *status = answered; };
    try {
        const QJsonValue answer = co_await upload(QStringLiteral("/groups/update_avatar"), std::move(form));
        // Only 200 itself counts: a status of 201, or the initial 0 when the callback never ran,
        // gives nullopt and the log line below.
        if (*status == 200)
            co_return normalizeMediaUrl(json::textOr(answer.toObject(), QLatin1StringView("avatar_url")));
        qCInfo(lcCore).noquote() << "ApiClient: the group avatar upload was answered" << *status;
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "ApiClient: the avatar of group" << groupId
                                    << "could not be uploaded:" << e.what();
    }
    co_return std::nullopt;
}

QCoro::Task<void> ApiClient::createGroup(
    QString name, QList<qint64> members, bool isChannel, QString joinMethod, std::optional<QString> joinPassword)
{
    QJsonArray ids;
    for (const qint64 id : members)
        ids.append(id);
    QJsonObject body;
    body.insert(QLatin1String("name"), name);
    body.insert(QLatin1String("members"), ids);
    body.insert(QLatin1String("is_channel"), isChannel);
    body.insert(QLatin1String("join_method"), joinMethod);
    // The key is sent in both cases, with JSON null when there is no password.
    body.insert(QLatin1String("join_password"), joinPassword ? QJsonValue(*joinPassword) : QJsonValue());
    co_await post(QStringLiteral("/groups/create"), body);
}

// The same request as joinGroup with the password key left out, including what it throws.
QCoro::Task<QJsonObject> ApiClient::joinByInviteCode(QString code)
{
    co_return co_await joinGroup(std::move(code), std::nullopt);
}

QCoro::Task<QJsonObject> ApiClient::joinGroup(QString inviteCode, std::optional<QString> password)
{
    const QString path = QStringLiteral("/groups/join_by_code");
    QJsonObject body;
    body.insert(QLatin1String("invite_code"), inviteCode);
    // The key is left out when no password is given, not sent as null as in createGroup. An empty
    // text still counts as given and is sent.
    if (password)
        body.insert(QLatin1String("password"), *password);
    const QJsonValue answer = co_await post(path, body);
    // Nothing is caught in this method, so the caller receives this error as well as those of the
    // request. This one follows a 2xx answer: the server has already accepted the join, and
    // repeating it blindly would be wrong.
    if (!answer.isObject())
        throw ApiError::notAnObject(answer, path);
    co_return answer.toObject();
}
