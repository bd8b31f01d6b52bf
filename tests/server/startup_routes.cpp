// Paths the start-up gate and deep links ask: the ringing call, users and
// groups by handle.
#include "server/test_groups.h"
#include "server/test_routes.h"
#include "server/test_server.h"

#include <QJsonArray>

void registerStartupRoutes(TestServer &server)
{
    // A test rings a call by putting its call data under the user's
    // data["active_call"].
    server.route(
        "GET", QStringLiteral("/active_call"), TestAccess::User, [&server](const TestRequest &request) {
            const TestUser *user = server.accounts().find(*request.userId);
            const QJsonValue call = user->data.value(QLatin1String("active_call"));
            if (!call.isObject())
                return TestResponse::json(QJsonObject { { QStringLiteral("has_call"), false } });
            return TestResponse::json(
                QJsonObject { { QStringLiteral("has_call"), true }, { QStringLiteral("call_data"), call } });
        });

    server.route("GET", QStringLiteral("/get_user_by_handle/<handle>"), TestAccess::User,
        [&server](const TestRequest &request) {
            const QString handle = request.args.at(0).toLower();
            for (const qint64 id : server.accounts().ids()) {
                const TestUser *user = server.accounts().find(id);
                if (user->profile.value(QLatin1String("handle")).toString() != handle)
                    continue;
                QJsonObject answer = user->profile;
                answer.insert(QStringLiteral("id"), user->id);
                return TestResponse::json(answer);
            }
            return TestResponse::error(404, QStringLiteral("user_not_found"));
        });

    // A group's public handle, as its settings page stored it. The user's
    // groups are listed with the home paths.
    server.route("GET", QStringLiteral("/groups/by_handle/<handle>"), TestAccess::User,
        [&server](const TestRequest &request) {
            const TestGroups &groups = TestGroups::of(server);
            const std::optional<QJsonObject> record = groups.publicRecord(groups.byHandle(request.args.at(0)));
            return record ? TestResponse::json(*record) : TestResponse::error(404, QStringLiteral("group_not_found"));
        });
}
