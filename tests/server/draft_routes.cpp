// Paths of drafts. Each user's drafts are kept in the account's data under
// "drafts", one entry per conversation ("<target>_<group>_<topic>") holding
// the body of the last upsert, so that tests can read what arrived.
#include "server/test_routes.h"
#include "server/test_server.h"

#include <cmath>
#include <optional>

namespace {

// Keeps drafts inside the account's data, so a user reaches only their own. Both handlers name the
// entry through draftKey, so a DELETE hits exactly what a POST with the same three ids wrote.
// integerOf accepts 5 and 5.0 but gives nullopt for 5.5, "5" or a missing value.
std::optional<qint64> integerOf(const QJsonValue &value)
{
    if (!value.isDouble() || value.toDouble() != std::floor(value.toDouble()))
        return std::nullopt;
    return qint64(value.toDouble());
}

// The conversation's entry name, or nullopt when an id is missing or no integer.
std::optional<QString> draftKey(const QJsonObject &body)
{
    const auto target = integerOf(body.value(QLatin1String("target_id")));
    const auto group = integerOf(body.value(QLatin1String("group_id")));
    const auto topic = integerOf(body.value(QLatin1String("topic_id")));
    // Tests whether the ids are present, not their values, so 0 is a valid id: target 12, group 0
    // and topic 0 give "12_0_0".
    if (!target || !group || !topic)
        return std::nullopt;
    return QStringLiteral("%1_%2_%3").arg(*target).arg(*group).arg(*topic);
}

} // namespace

void registerDraftRoutes(TestServer &server)
{
    server.route("POST", QStringLiteral("/drafts"), TestAccess::User, [&server](const TestRequest &request) {
        const QJsonObject body = request.json();
        const std::optional<QString> key = draftKey(body);
        if (!key)
            return TestResponse::error(400, QStringLiteral("conversation_required"));
        const QJsonValue text = body.value(QLatin1String("encrypted_text"));
        const QJsonValue rich = body.value(QLatin1String("rich_text"));
        if (!text.isString())
            return TestResponse::error(400, QStringLiteral("encrypted_text_required"));
        // Optional, unlike the text: null and missing both pass, any other non-string is refused.
        if (!rich.isString() && !rich.isNull() && !rich.isUndefined())
            return TestResponse::error(400, QStringLiteral("rich_text_invalid"));
        TestUser *user = server.accounts().find(*request.userId);
        // toObject() yields a copy, empty before the first draft, so it has to be inserted into
        // the data again after the change.
        QJsonObject drafts = user->data.value(QLatin1String("drafts")).toObject();
        // Replaces the whole earlier body, so fields left out of this request do not linger.
        drafts.insert(*key, body);
        user->data.insert(QStringLiteral("drafts"), drafts);
        return TestResponse::json(QJsonObject { { QStringLiteral("success"), true } });
    });

    server.route(
        "DELETE", QStringLiteral("/drafts"), TestAccess::User, [&server](const TestRequest &request) {
            const std::optional<QString> key = draftKey(request.json());
            if (!key)
                return TestResponse::error(400, QStringLiteral("conversation_required"));
            TestUser *user = server.accounts().find(*request.userId);
            QJsonObject drafts = user->data.value(QLatin1String("drafts")).toObject();
            // Removing an entry that does not exist changes nothing and still answers success.
            drafts.remove(*key);
            user->data.insert(QStringLiteral("drafts"), drafts);
            return TestResponse::json(QJsonObject { { QStringLiteral("success"), true } });
        });
}
