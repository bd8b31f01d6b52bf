// Paths of the client core: start-up data, profiles and the push token.
#include "server/test_chat_state.h"
#include "server/test_routes.h"
#include "server/test_server.h"

// Answers from the server's live state, looked up at each request, so a change to maintenance mode
// or to an account shows in the next answer. A profile is put together from a copy of the stored
// one plus values that depend on the account and on who asks.
void registerCoreRoutes(TestServer &server)
{
    server.route("GET", QStringLiteral("/app_init"), TestAccess::Public, [&server](const TestRequest &) {
        return TestResponse::json(QJsonObject {
            { QStringLiteral("maintenance_mode"), server.maintenance() },
            { QStringLiteral("min_required_version"), QStringLiteral("1.0.0") },
            { QStringLiteral("update_url_android"), QString() },
        });
    });

    server.route(
        "GET", QStringLiteral("/profile/<id>"), TestAccess::User, [&server](const TestRequest &request) {
            const TestUser *user = server.accounts().find(request.argInt(0));
            if (!user)
                return TestResponse::error(404, QStringLiteral("user_not_found"));
            QJsonObject profile = user->profile;
            profile.insert(QStringLiteral("id"), user->id);
            // Replaces the key in the answer only; the account's stored profile keeps its own.
            if (user->swappedPublicKey)
                profile.insert(QStringLiteral("public_key"), *user->swappedPublicKey);
            // Takes both ids, the caller's and the profile's, as the flags concern the pair.
            TestChatState::of(server).addBlockFlags(profile, *request.userId, user->id);
            return TestResponse::json(profile);
        });

    server.route(
        "POST", QStringLiteral("/update_fcm_token"), TestAccess::User, [&server](const TestRequest &request) {
            const QJsonValue token = request.json().value(QLatin1String("token"));
            if (!token.isString() || token.toString().isEmpty())
                return TestResponse::error(400, QStringLiteral("token_required"));
            // One token is kept per account, so a new one replaces the last.
            server.accounts().find(*request.userId)->pushToken = token.toString();
            return TestResponse::json(QJsonObject { { QStringLiteral("success"), true } });
        });
}
