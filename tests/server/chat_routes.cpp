// Paths of the chat screen beside messages: a group's interactive room
// state, and the assistant's escalations, summary and in-chat search with
// answers made from the request.
#include "server/test_accounts.h"
#include "server/test_chat_state.h"
#include "server/test_groups.h"
#include "server/test_routes.h"
#include "server/test_server.h"

#include <QJsonObject>

namespace {

// The status is inserted last, so a "status" already in the extra values would be overwritten.
TestResponse success(QJsonObject extra = {})
{
    extra.insert(QStringLiteral("status"), QStringLiteral("success"));
    return TestResponse::json(extra);
}

} // namespace

// The server becomes the QObject parent. It deletes the state along with itself, and of() can find
// the state among its children.
TestChatState::TestChatState(TestServer *server)
    : QObject(server)
{ }

// Creates the state on first use and returns the same object afterwards, so what a test sets
// through it is what the handlers see. Only direct children are searched, and the empty name
// matches any.
TestChatState &TestChatState::of(TestServer &server)
{
    TestChatState *state = server.findChild<TestChatState *>(QString(), Qt::FindDirectChildrenOnly);
    if (!state)
        state = new TestChatState(&server);
    return *state;
}

// The flags are seen from the viewer's side. If 1 has blocked 2, viewer 1 looking at 2 gets
// "is_blocked_by_me", and viewer 2 looking at 1 gets "is_blocked_by_them". value() gives an empty
// set for a user without blocks and adds no entry.
void TestChatState::addBlockFlags(QJsonObject &profile, qint64 viewer, qint64 target) const
{
    // Flags a test put into the profile itself stay unless a block says so.
    if (blocks.value(viewer).contains(target))
        profile.insert(QStringLiteral("is_blocked_by_me"), true);
    if (blocks.value(target).contains(viewer))
        profile.insert(QStringLiteral("is_blocked_by_them"), true);
}

void registerChatRoutes(TestServer &server)
{
    server.route(
        "POST", QStringLiteral("/block_user"), TestAccess::User, [&server](const TestRequest &request) {
            const QJsonValue target = request.json().value(QLatin1String("target_id"));
            // A target that is no number gets the same 404 as an unknown account.
            if (!target.isDouble() || !server.accounts().find(target.toInteger()))
                return TestResponse::error(404, QStringLiteral("user_not_found"));
            TestChatState::of(server).blocks[*request.userId].insert(target.toInteger());
            return success();
        });
    server.route(
        "POST", QStringLiteral("/unblock_user"), TestAccess::User, [&server](const TestRequest &request) {
            TestChatState &state = TestChatState::of(server);
            // A switch for tests. It refuses before the blocks are touched, so the block is still
            // in place afterwards.
            if (state.unblockRefused)
                return TestResponse::error(500, QStringLiteral("unblock_failed"));
            // Unlike /block_user, this does not look the target up: removing someone who was not
            // blocked changes nothing and still succeeds.
            state.blocks[*request.userId].remove(
                request.json().value(QLatin1String("target_id")).toInteger());
            return success();
        });

    server.route("GET", QStringLiteral("/groups/<id>/interactive_state"), TestAccess::User,
        [&server](const TestRequest &request) {
            const qint64 group = request.argInt(0);
            // Membership is checked before the state is read, so an outsider gets 403 whether or
            // not the group has one.
            if (!TestGroups::of(server).isMember(group, *request.userId))
                return TestResponse::error(403, QStringLiteral("not a member"));
            // A group without a stored state gets an explicit null, so the key is present in the
            // answer either way.
            return success({ { QStringLiteral("interactive_state"),
                TestChatState::of(server).interactiveStates.value(group, QJsonValue(QJsonValue::Null)) } });
        });

    server.route(
        "GET", QStringLiteral("/ai/escalations"), TestAccess::User, [&server](const TestRequest &request) {
            // A user without escalations gets an empty array, because value() falls back to a
            // default one.
            return success({ { QStringLiteral("escalations"),
                TestChatState::of(server).escalations.value(*request.userId) } });
        });
    server.route("POST", QStringLiteral("/ai/escalations/resolve"), TestAccess::User,
        [&server](const TestRequest &request) {
            const QJsonValue peer = request.json().value(QLatin1String("peer_id"));
            // A reference into the stored state, so the removals last beyond this request.
            QJsonArray &items = TestChatState::of(server).escalations[*request.userId];
            // Runs backwards because removeAt() moves the later items down, and a forward loop
            // would skip the one after each removal. With peers 7, 7, 3 and a request for 7, both
            // sevens go and 3 remains.
            for (qsizetype i = items.size() - 1; i >= 0; --i) {
                if (items.at(i).toObject().value(QLatin1String("peer_id")).toInteger() == peer.toInteger())
                    items.removeAt(i);
            }
            return success();
        });

    server.route(
        "POST", QStringLiteral("/ai/summarize"), TestAccess::User, [&server](const TestRequest &request) {
            TestChatState &state = TestChatState::of(server);
            // Fails before the context is noted, so assistantContexts holds only the requests that
            // got an answer.
            if (state.assistantFails)
                return TestResponse::error(500, QStringLiteral("assistant down"));
            const QString context = request.json().value(QLatin1String("context")).toString();
            state.assistantContexts.append(context);
            // Counts line breaks plus one: "a\nb" gives 2, and so does "a\n". Empty text would
            // come out as 1 and is therefore handled separately.
            const qsizetype lines = context.isEmpty() ? 0 : context.count(QLatin1Char('\n')) + 1;
            return success({ { QStringLiteral("summary"), QStringLiteral("Итог: %1 строк").arg(lines) } });
        });
    server.route(
        "POST", QStringLiteral("/ai/search-chat"), TestAccess::User, [&server](const TestRequest &request) {
            TestChatState &state = TestChatState::of(server);
            if (state.assistantFails)
                return TestResponse::error(500, QStringLiteral("assistant down"));
            const QJsonObject body = request.json();
            // Goes into the same list as the contexts of summaries, in order of arrival. The query
            // is not kept there; it only appears in the reply.
            state.assistantContexts.append(body.value(QLatin1String("context")).toString());
            return success({ { QStringLiteral("reply"),
                QStringLiteral("Ответ на «%1»").arg(body.value(QLatin1String("query")).toString()) } });
        });
}
