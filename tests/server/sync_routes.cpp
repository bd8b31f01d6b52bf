// Paths of device linking: a session per attempt, opened by the new device,
// read and answered by the old one, polled and closed by the new one. The
// server relays the texts without reading them, to the one account only.
#include "server/test_routes.h"
#include "server/test_server.h"
#include "server/test_sync_sessions.h"

namespace {

const QJsonObject kSuccess { { QStringLiteral("status"), QStringLiteral("success") } };

// Only a JSON string with at least one character passes. An absent key, null, a number and "" all
// fail, while a string of spaces passes because nothing is trimmed.
bool nonEmptyText(const QJsonObject &body, const char *key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    return value.isString() && !value.toString().isEmpty();
}

// Poll, get_session, send and complete share this answer, so a caller gets the same 404 whichever
// step misses the session.
TestResponse noSession()
{
    return TestResponse::error(404, QStringLiteral("session_not_found"));
}

} // namespace

void registerSyncRoutes(TestServer &server)
{
    // The handlers run after this function has returned, so the store they capture must live as
    // long as the routes do.
    TestSyncSessions &sessions = TestSyncSessions::of(server);

    server.route(
        "POST", QStringLiteral("/sync/init"), TestAccess::User, [&sessions](const TestRequest &request) {
            const QJsonObject body = request.json();
            if (!nonEmptyText(body, "session_id") || !nonEmptyText(body, "public_key"))
                return TestResponse::error(400, QStringLiteral("session_id_and_public_key_required"));
            // Both texts are checked before this point, so a refused request opens no session.
            sessions.open(body.value(QLatin1String("session_id")).toString(), *request.userId,
                body.value(QLatin1String("public_key")).toString());
            return TestResponse::json(kSuccess);
        });

    server.route(
        "GET", QStringLiteral("/sync/poll/<id>"), TestAccess::User, [&sessions](const TestRequest &request) {
            const TestSyncSessions::Session *session = sessions.find(request.args.at(0), *request.userId);
            if (!session)
                return noSession();
            // Until send has stored a key, the answer is an empty object and not an error. The new
            // device can thus tell "not answered yet" from the 404 of a missing session.
            return TestResponse::json(session->sentKey.value_or(QJsonObject()));
        });

    server.route("GET", QStringLiteral("/sync/get_session/<id>"), TestAccess::User,
        [&sessions](const TestRequest &request) {
            const TestSyncSessions::Session *session = sessions.find(request.args.at(0), *request.userId);
            if (!session)
                return noSession();
            return TestResponse::json(QJsonObject { { QStringLiteral("public_key"), session->publicKey } });
        });

    server.route(
        "POST", QStringLiteral("/sync/send/<id>"), TestAccess::User, [&sessions](const TestRequest &request) {
            // The session is looked up before the body is read, so a missing session gives 404
            // even when the body is malformed too.
            TestSyncSessions::Session *session = sessions.find(request.args.at(0), *request.userId);
            if (!session)
                return noSession();
            const QJsonObject body = request.json();
            if (!nonEmptyText(body, "encrypted_key") || !nonEmptyText(body, "ephemeral_public_key"))
                return TestResponse::error(400, QStringLiteral("encrypted_key_required"));
            // Both values are set in one assignment, so poll sees either neither or both. A second
            // send replaces the first, and other keys of the body are dropped.
            session->sentKey = QJsonObject {
                { QStringLiteral("encrypted_key"), body.value(QLatin1String("encrypted_key")) },
                { QStringLiteral("ephemeral_public_key"), body.value(QLatin1String("ephemeral_public_key")) },
            };
            return TestResponse::json(kSuccess);
        });

    server.route("POST", QStringLiteral("/sync/complete/<id>"), TestAccess::User,
        [&sessions](const TestRequest &request) {
            // The result of close alone picks the answer; no separate find comes first.
            if (!sessions.close(request.args.at(0), *request.userId))
                return noSession();
            return TestResponse::json(kSuccess);
        });
}
