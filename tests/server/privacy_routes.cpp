// Paths of the privacy page: the user's privacy choices, anonymous mode and
// the list of users they blocked.
#include "server/test_accounts.h"
#include "server/test_chat_state.h"
#include "server/test_routes.h"
#include "server/test_server.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// What GET "/users" shows others of this user beside the profile's keys: a
// hidden online status reads as offline, whether a socket is open or not.
void applyListEntry(TestUser &user)
{
    // This is a copy of the nested object, so changes count only once it is inserted back below.
    QJsonObject entry = user.data.value(QLatin1String("list_entry")).toObject();
    // A profile without the key counts as showing its status. The override is removed, not set to
    // true, so the entry never claims that the user is online.
    if (user.profile.value(QLatin1String("show_online")).toBool(true))
        entry.remove(QStringLiteral("is_online"));
    else
        entry.insert(QStringLiteral("is_online"), false);
    user.data.insert(QStringLiteral("list_entry"), entry);
}

} // namespace

// The handlers look the account up by id on each request and change it in place, so a saved choice
// is there for the next request.
void registerPrivacyRoutes(TestServer &server)
{
    server.route(
        "GET", QStringLiteral("/blocked_users"), TestAccess::User, [&server](const TestRequest &request) {
            QJsonArray list;
            for (const qint64 id : TestChatState::of(server).blocks.value(*request.userId)) {
                const TestUser *user = server.accounts().find(id);
                // A blocked id may have no account behind it; it is left out of the answer and
                // stays in the block list. A user who blocked nobody gets an empty array.
                if (!user)
                    continue;
                list.append(QJsonObject {
                    { QStringLiteral("id"), id },
                    { QStringLiteral("username"), user->username },
                    { QStringLiteral("handle"), user->profile.value(QLatin1String("handle")).toString() },
                    { QStringLiteral("avatar_url"),
                        user->profile.value(QLatin1String("avatar_url")).toString() },
                });
            }
            return TestResponse::json(list);
        });

    server.route(
        "POST", QStringLiteral("/update_privacy"), TestAccess::User, [&server](const TestRequest &request) {
            const QJsonObject body = request.json();
            const QJsonValue showOnline = body.value(QLatin1String("show_online"));
            const QJsonValue receipts = body.value(QLatin1String("show_read_receipts"));
            const QString calls = body.value(QLatin1String("allow_calls")).toString();
            // Only real JSON booleans pass: 1, "true" and a missing key are refused. All checks
            // come before the first write, so a refused request leaves the three settings as they
            // were.
            if (!showOnline.isBool() || !receipts.isBool())
                return TestResponse::error(400, QStringLiteral("Неверный формат настроек"));
            // A missing or non-string value has become empty text by now and is refused here as
            // well.
            if (calls != QLatin1String("everyone") && calls != QLatin1String("nobody")
                && calls != QLatin1String("contacts"))
                return TestResponse::error(400, QStringLiteral("Недопустимое значение allow_calls"));
            // A reference, so the inserts below change the stored account and not a copy.
            TestUser &user = *server.accounts().find(*request.userId);
            user.profile.insert(QStringLiteral("show_online"), showOnline);
            user.profile.insert(QStringLiteral("show_read_receipts"), receipts);
            user.profile.insert(QStringLiteral("allow_calls"), calls);
            // Has to follow the inserts, because it reads show_online back from the profile. With
            // false, the list entry gets is_online false; with true, that key goes away again.
            applyListEntry(user);
            return TestResponse::success();
        });

    server.route(
        "POST", QStringLiteral("/toggle_anonymous"), TestAccess::User, [&server](const TestRequest &request) {
            const QJsonValue anonymous = request.json().value(QLatin1String("is_anonymous"));
            // The value has to be a boolean here too, and since the new state is sent outright,
            // repeating a request changes nothing, despite the path's name.
            if (!anonymous.isBool())
                return TestResponse::error(400, QStringLiteral("Неверный формат настроек"));
            server.accounts()
                .find(*request.userId)
                ->profile.insert(QStringLiteral("is_anonymous"), anonymous);
            return TestResponse::success();
        });
}
