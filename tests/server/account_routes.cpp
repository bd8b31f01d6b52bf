// Paths of the account itself: recovery with the phrase's hash, the sessions
// of the issued tokens and the password change.
#include "server/test_routes.h"
#include "server/test_server.h"

#include <QJsonArray>

namespace {

TestResponse success()
{
    return TestResponse::json(QJsonObject { { QStringLiteral("status"), QStringLiteral("success") } });
}

TestUser *findByHandle(TestServer &server, const QString &handle)
{
    for (qint64 id : server.accounts().ids()) {
        TestUser *user = server.accounts().find(id);
        if (user->profile.value(QLatin1String("handle")).toString() == handle)
            return user;
    }
    return nullptr;
}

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

} // namespace

void registerAccountRoutes(TestServer &server)
{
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
            if (!id.isDouble() || id.toDouble() != double(id.toInteger()))
                return TestResponse::error(400, QStringLiteral("session_id_required"));
            if (!server.accounts().revokeSession(*request.userId, id.toInteger()))
                return TestResponse::error(404, QStringLiteral("session_not_found"));
            return success();
        });

    // A refusal carries {"error": text}. Tests that need an error body that is
    // no JSON object answer this path with TestServer::answerWith.
    server.route(
        "POST", QStringLiteral("/change_password"), TestAccess::User, [&server](const TestRequest &request) {
            const QJsonObject body = request.json();
            const QString oldPassword = body.value(QLatin1String("old_password")).toString();
            const QString newPassword = body.value(QLatin1String("new_password")).toString();
            TestUser *user = server.accounts().find(*request.userId);
            if (oldPassword != user->password)
                return TestResponse::error(400, QStringLiteral("Неверный текущий пароль"));
            if (newPassword.isEmpty())
                return TestResponse::error(400, QStringLiteral("Новый пароль не может быть пустым"));
            user->password = newPassword;
            return success();
        });
}
