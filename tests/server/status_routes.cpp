// Paths of the status screen: the appeal against a ban.
#include "server/test_routes.h"
#include "server/test_server.h"

#include <cmath>

void registerStatusRoutes(TestServer &server)
{
    // A banned account has been signed out, so the appeal comes without a token.
    server.route("POST", QStringLiteral("/appeal_ban"), TestAccess::Public, [](const TestRequest &request) {
        const QJsonObject body = request.json();
        const QJsonValue userId = body.value(QLatin1String("user_id"));
        const QJsonValue text = body.value(QLatin1String("appeal_text"));
        if (!userId.isDouble() || userId.toDouble() != std::floor(userId.toDouble()))
            return TestResponse::error(400, QStringLiteral("user_id_required"));
        if (!text.isString() || text.toString().trimmed().isEmpty())
            return TestResponse::error(400, QStringLiteral("appeal_text_required"));
        return TestResponse::json(QJsonObject { { QStringLiteral("success"), true } });
    });
}
