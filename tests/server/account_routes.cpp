// Paths of the account itself: recovery with the phrase's hash, the sessions
// of the issued tokens, the password change, the own profile and its
// pictures, and deleting the account.
#include "server/test_routes.h"
#include "server/test_server.h"

#include <QJsonArray>

namespace {

// Scans the accounts in the order of ids() and returns the first exact match, case included. An
// account without a handle reads as an empty string and would match an empty argument, so both
// callers rule that out first. The returned object is the stored one, and changes to it last.
TestUser *findByHandle(TestServer &server, const QString &handle)
{
    for (qint64 id : server.accounts().ids()) {
        TestUser *user = server.accounts().find(id);
        if (user->profile.value(QLatin1String("handle")).toString() == handle)
            return user;
    }
    return nullptr;
}

// The first failing check decides the answer: an empty field gives 400, an unknown handle 404, a
// wrong hash or a ban 403. A ban is reported only after the hash has matched, and the password
// changes only once everything has passed.
TestResponse recoverAccount(TestServer &server, const TestRequest &request)
{
    const QJsonObject body = request.json();
    const QString handle = body.value(QLatin1String("handle")).toString();
    const QString recoveryKey = body.value(QLatin1String("recovery_key")).toString();
    const QString newPassword = body.value(QLatin1String("new_password")).toString();
    if (handle.isEmpty() || recoveryKey.isEmpty() || newPassword.isEmpty())
        return TestResponse::error(400, QStringLiteral("Заполните все поля"));
    // Handles are compared as stored: the client sends what the user typed.
    TestUser *user = findByHandle(server, handle);
    if (!user)
        return TestResponse::error(404, QStringLiteral("Пользователь не найден"));
    const QString stored = user->data.value(QLatin1String("recovery_hash")).toString();
    // An account that never set up recovery has an empty stored hash and is refused like a wrong
    // phrase. The client sends the hash itself, so the two texts are compared without any hashing
    // here.
    if (stored.isEmpty() || stored != recoveryKey)
        return TestResponse::error(403, QStringLiteral("Неверная фраза восстановления"));
    if (user->banned)
        return TestResponse::error(403, QStringLiteral("BANNED"), user->banDetails());
    user->password = newPassword;
    return TestResponse::json(QJsonObject {
        { QStringLiteral("status"), QStringLiteral("success") },
        { QStringLiteral("token"), server.accounts().issueToken(user->id) },
        { QStringLiteral("user_id"), user->id },
    });
}

// The four texts as sent; a handle another account holds is refused, as a
// real server's unique handles would be.
TestResponse updateProfile(TestServer &server, const TestRequest &request)
{
    const QJsonObject body = request.json();
    const QString handle = body.value(QLatin1String("handle")).toString();
    // An empty handle skips the search, so any number of accounts can be without one.
    if (!handle.isEmpty()) {
        const TestUser *holder = findByHandle(server, handle);
        // Finding oneself is no conflict; otherwise saving a profile with its handle unchanged
        // would fail.
        if (holder && holder->id != *request.userId)
            return TestResponse::error(400, QStringLiteral("Этот юзернейм уже занят"));
    }
    QJsonObject &profile = server.accounts().find(*request.userId)->profile;
    // All four keys are written each time, and one missing from the body becomes an empty string.
    // A body with just "bio" therefore clears the other three. The "username" here is the
    // profile's text; the sign-in name in TestUser::username stays as it was.
    for (const char *key : { "username", "handle", "bio", "status_text" })
        profile.insert(QLatin1String(key), body.value(QLatin1String(key)).toString());
    return TestResponse::success();
}

// The picture is kept as an upload and becomes the profile's "avatar_url"
// or "banner_url".
TestResponse updatePicture(TestServer &server, const TestRequest &request, const QString &field)
{
    // An empty result means the request held no usable file, and the profile is then left alone.
    // On success the field name is also the key of the answer, as in {"avatar_url": address}.
    const std::optional<QString> address = keepUploadedFile(server, request);
    if (!address)
        return TestResponse::error(400, QStringLiteral("file_required"));
    server.accounts().find(*request.userId)->profile.insert(field, *address);
    return TestResponse::json(QJsonObject { { field, *address } });
}

} // namespace

// The handlers keep a reference to the server, so they may run only while it exists. Those
// registered with TestAccess::User read *request.userId without a check and depend on that access
// level to have it set.
void registerAccountRoutes(TestServer &server)
{
    // Public, because someone who has lost the password has no token to send.
    server.route("POST", QStringLiteral("/recover_account"), TestAccess::Public,
        [&server](const TestRequest &request) { return recoverAccount(server, request); });

    server.route("GET", QStringLiteral("/sessions"), TestAccess::User, [&server](const TestRequest &request) {
        QJsonArray list;
        for (const TestSession &session : server.accounts().sessionsOf(*request.userId))
            list.append(session.toJson());
        return TestResponse::json(list);
    });

    server.route(
        "POST", QStringLiteral("/sessions/revoke"), TestAccess::User, [&server](const TestRequest &request) {
            const QJsonValue id = request.json().value(QLatin1String("session_id"));
            // toInteger() gives 0 for a number with a fraction, so 3.5 is compared with 0.0 and
            // refused. A string such as "7" already fails isDouble().
            if (!id.isDouble() || id.toDouble() != double(id.toInteger()))
                return TestResponse::error(400, QStringLiteral("session_id_required"));
            if (!server.accounts().revokeSession(*request.userId, id.toInteger()))
                return TestResponse::error(404, QStringLiteral("session_not_found"));
            return TestResponse::success();
        });

    // A refusal carries {"error": text}. Tests that need an error body that is
    // no JSON object answer this path with TestServer::answerWith.
    server.route(
        "POST", QStringLiteral("/change_password"), TestAccess::User, [&server](const TestRequest &request) {
            const QJsonObject body = request.json();
            const QString oldPassword = body.value(QLatin1String("old_password")).toString();
            const QString newPassword = body.value(QLatin1String("new_password")).toString();
            TestUser *user = server.accounts().find(*request.userId);
            // The old password is checked first, so a request with a wrong old and an empty new
            // password is answered with the error about the old one.
            if (oldPassword != user->password)
                return TestResponse::error(400, QStringLiteral("Неверный текущий пароль"));
            if (newPassword.isEmpty())
                return TestResponse::error(400, QStringLiteral("Новый пароль не может быть пустым"));
            user->password = newPassword;
            return TestResponse::success();
        });

    server.route("POST", QStringLiteral("/update_profile"), TestAccess::User,
        [&server](const TestRequest &request) { return updateProfile(server, request); });
    for (const char *field : { "avatar_url", "banner_url" }) {
        const QString name = QLatin1String(field);
        // Keeps the part before the first underscore: "avatar_url" gives "avatar", and the paths
        // become /update_avatar and /delete_avatar.
        const QString kind = name.section(u'_', 0, 0);
        // The name is captured by value because the loop's variable is gone by the time a request
        // arrives.
        server.route("POST", QStringLiteral("/update_") + kind, TestAccess::User,
            [&server, name](const TestRequest &request) { return updatePicture(server, request, name); });
        server.route("POST", QStringLiteral("/delete_") + kind, TestAccess::User,
            [&server, name](const TestRequest &request) {
                // A default QJsonValue is null, so the key stays in the profile with the value
                // null instead of being removed.
                server.accounts().find(*request.userId)->profile.insert(name, QJsonValue());
                return TestResponse::success();
            });
    }

    // Later requests with the account's tokens get 401 "unauthorized".
    server.route("POST", QStringLiteral("/delete_account"), TestAccess::User,
        [&server](const TestRequest &request) {
            server.accounts().remove(*request.userId);
            return TestResponse::success();
        });
}
