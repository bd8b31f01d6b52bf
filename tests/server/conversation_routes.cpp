// Paths and frames of a conversation beside sending: one-to-one history,
// edits, deletes, pins, reactions, poll votes, read and view marks, clearing
// a chat and group topics; the relay of "typing", the "delivered" answer to
// "delivered_ack", and "status" frames when a user's first socket opens or
// the last one closes. Only the parties of a message (its sender and
// receiver, or the group's members) may touch it.
#include "server/test_groups.h"
#include "server/test_messages.h"
#include "server/test_routes.h"
#include "server/test_server.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace {

// Serves what happens to a message after it was sent, working on the JSON objects held by
// TestMessages and the membership held by TestGroups. Most changes run through routeMessageChange,
// which finds the message, checks the caller, lets a small callback edit the stored object and
// sends the callback's frame to the parties. History, read marks and topics have handlers of their
// own, and socket frames get no error answer. Topics live in one ConversationState that the topic
// handlers share. A history answer holds at most kPageSize messages.
constexpr int kPageSize = 50;

// The group is not stored here: it is the key under which ConversationState keeps the topic.
struct Topic
{
    // Unique across all groups, since one counter numbers them all.
    qint64 id = 0;
    QString title;
};

// Topics, shared by the route handlers of one server.
struct ConversationState
{
    QMap<qint64, QList<Topic>> topics; // group -> topics
    // Only rises, so the id of a deleted topic is not given out again.
    qint64 nextTopicId = 1;
};

// JSON numbers are read as doubles, so a number counts as an integer when it equals its own floor.
// 5 and 5.0 pass; 5.5, "5", true, null and a missing value give nullopt. Negative numbers pass, so
// callers that need a range check it themselves.
std::optional<qint64> intOf(const QJsonValue &value)
{
    if (!value.isDouble() || value.toDouble() != std::floor(value.toDouble()))
        return std::nullopt;
    return qint64(value.toDouble());
}

// Folds missing and non-integer values into 0. Use intOf where a real 0 must be told from a
// missing value.
qint64 intOr0(const QJsonObject &object, const char *key)
{
    return intOf(object.value(QLatin1String(key))).value_or(0);
}

// Holding an integer "group_id" is what makes a message a group message; a null or missing one
// gives nullopt, and the message is treated as one-to-one.
std::optional<qint64> groupOf(const QJsonObject &message)
{
    return intOf(message.value(QLatin1String("group_id")));
}

// Everyone who sees the message.
QList<qint64> partiesOf(TestServer &server, const QJsonObject &message)
{
    // Group membership is asked for at the time of the call, not taken from the message.
    if (const std::optional<qint64> group = groupOf(message))
        return TestGroups::of(server).memberIds(*group);
    const qint64 sender = intOr0(message, "sender_id");
    const qint64 receiver = intOr0(message, "receiver_id");
    // A note to oneself lists its user once, or routeMessageChange would send that user the same
    // frame twice.
    return sender == receiver ? QList<qint64> { sender } : QList<qint64> { sender, receiver };
}

// The message of the body's "message_id", when the caller is one of its parties.
QJsonObject *messageFor(TestServer &server, const TestRequest &request, TestResponse *refusal)
{
    // Gives the stored message, so edits through the pointer last, or nullptr with *refusal filled
    // in. A missing or non-integer id gets the same 404 as an unknown one. The route must be
    // TestAccess::User, because request.userId is dereferenced unchecked.
    const std::optional<qint64> id = intOf(request.json().value(QLatin1String("message_id")));
    QJsonObject *message = id ? TestMessages::of(server).find(*id) : nullptr;
    if (!message) {
        *refusal = TestResponse::error(404, QStringLiteral("message_not_found"));
        return nullptr;
    }
    if (!partiesOf(server, *message).contains(*request.userId)) {
        *refusal = TestResponse::error(403, QStringLiteral("not_a_party"));
        return nullptr;
    }
    return message;
}

// A POST that changes the message of the body's "message_id", by one of its
// parties: change() edits the message and answers the frame that tells the
// parties (without "message_id", which is added), or an error response.
using MessageChange = std::function<std::variant<TestResponse, QJsonObject>(
    QJsonObject &message, const TestRequest &request)>;

// The callback must finish its own checks before it edits: an error it returns stops the frames,
// but nothing undoes an edit already made.
void routeMessageChange(TestServer &server, const QString &path, MessageChange change)
{
    server.route(
        "POST", path, TestAccess::User, [&server, change = std::move(change)](const TestRequest &request) {
            TestResponse refusal;
            QJsonObject *message = messageFor(server, request, &refusal);
            if (!message)
                return refusal;
            // Taken first: a delete takes the message away.
            const QList<qint64> parties = partiesOf(server, *message);
            // Copied for the same reason as the parties: once change() has run, `message` may
            // point at a removed entry and must not be read.
            const QJsonValue id = message->value(QLatin1String("id"));
            std::variant<TestResponse, QJsonObject> outcome = change(*message, request);
            if (const auto *error = std::get_if<TestResponse>(&outcome))
                return *error;
            QJsonObject frame = std::get<QJsonObject>(std::move(outcome));
            // Inserted after the callback is done, so each frame carries the id and the callbacks
            // need not add it.
            frame.insert(QStringLiteral("message_id"), id);
            // The caller is a party too, so it receives its own change as a frame beside the HTTP
            // answer.
            for (qint64 user : parties)
                server.sendToUser(user, frame);
            return TestResponse::success();
        });
}

// Expects the messages oldest first, as it cuts the page from the end and keeps their order. With
// 120 messages and no "last_id" the loop starts at 120 - 50 = 70 and returns positions 70 to 119;
// passing the id of the first of these as "last_id" then returns positions 20 to 69.
QJsonArray newestPage(const QList<QJsonObject> &messages, const QUrlQuery &query)
{
    const QString lastId = query.queryItemValue(QStringLiteral("last_id"));
    // -1 stands for no bound. Text that is not a number turns into 0, which leaves no message with
    // a positive id on the page.
    const qint64 before = lastId.isEmpty() ? -1 : lastId.toLongLong();
    QList<QJsonObject> older;
    for (const QJsonObject &message : messages) {
        // Strictly below, so the message named by "last_id" is not repeated on the next page.
        if (before < 0 || intOr0(message, "id") < before)
            older.append(message);
    }
    QJsonArray page;
    // The bound at 0 is for short lists: 30 messages would otherwise start at 30 - 50 = -20.
    for (qsizetype i = std::max<qsizetype>(0, older.size() - kPageSize); i < older.size(); ++i)
        page.append(older.at(i));
    return page;
}

// Edits, deletes, pins, reactions and votes go through routeMessageChange and are told to the
// parties. Burning and viewing are plain routes that only answer the caller.
void registerMessageChanges(TestServer &server)
{
    using Outcome = std::variant<TestResponse, QJsonObject>;
    routeMessageChange(server, QStringLiteral("/edit_message"),
        [](QJsonObject &message, const TestRequest &request) -> Outcome {
            // messageFor lets in either party; changing the text is for the sender alone.
            if (intOr0(message, "sender_id") != *request.userId)
                return TestResponse::error(403, QStringLiteral("not_the_sender"));
            const QJsonObject body = request.json();
            const QJsonValue text = body.value(QLatin1String("new_text"));
            if (!text.isString())
                return TestResponse::error(400, QStringLiteral("new_text_required"));
            const QJsonValue rich = body.value(QLatin1String("rich_text"));
            message.insert(QStringLiteral("text"), text);
            // A body without "rich_text" sets the stored one to null, so the formatting of the old
            // text cannot stay on beside the new text.
            message.insert(
                QStringLiteral("rich_text"), rich.isString() ? rich : QJsonValue(QJsonValue::Null));
            message.insert(QStringLiteral("is_edited"), 1);
            // "rich_text" is read back from the message so that the frame carries the stored null
            // and not a missing value.
            return QJsonObject {
                { QStringLiteral("type"), QStringLiteral("edit_message") },
                { QStringLiteral("new_text"), text },
                { QStringLiteral("rich_text"), message.value(QLatin1String("rich_text")) },
            };
        });

    routeMessageChange(server, QStringLiteral("/delete_message"),
        [&server](QJsonObject &message, const TestRequest &request) -> Outcome {
            if (intOr0(message, "sender_id") != *request.userId)
                return TestResponse::error(403, QStringLiteral("not_the_sender"));
            // The id is copied and captured by value because removeIf takes away the very object
            // that `message` refers to.
            const qint64 id = intOr0(message, "id");
            TestMessages::of(server).removeIf([id](const QJsonObject &m) { return intOr0(m, "id") == id; });
            return QJsonObject { { QStringLiteral("type"), QStringLiteral("delete_message") } };
        });

    // Any party may pin, not only the sender. The message stores 1 or 0, while the frame passes on
    // the bool from the request.
    routeMessageChange(server, QStringLiteral("/pin_message"),
        [](QJsonObject &message, const TestRequest &request) -> Outcome {
            const QJsonValue pinned = request.json().value(QLatin1String("is_pinned"));
            if (!pinned.isBool())
                return TestResponse::error(400, QStringLiteral("is_pinned_required"));
            message.insert(QStringLiteral("is_pinned"), pinned.toBool() ? 1 : 0);
            return QJsonObject {
                { QStringLiteral("type"), QStringLiteral("pin_message") },
                { QStringLiteral("is_pinned"), pinned },
            };
        });

    // One reaction per user: the same emoji again takes it back.
    routeMessageChange(server, QStringLiteral("/react_message"),
        [](QJsonObject &message, const TestRequest &request) -> Outcome {
            const QJsonValue emoji = request.json().value(QLatin1String("emoji"));
            if (!emoji.isString() || emoji.toString().isEmpty())
                return TestResponse::error(400, QStringLiteral("emoji_required"));
            // toObject() yields a copy, and an empty object when nobody has reacted yet, so the
            // changed map has to be inserted again below.
            QJsonObject reactions = message.value(QLatin1String("reactions")).toObject();
            const QString user = QString::number(*request.userId);
            // The map is keyed by user id, which keeps it to one reaction each. If user 7 sends A,
            // the map is {"7": A}; sending B replaces it with {"7": B}; sending B again removes
            // the entry.
            if (reactions.value(user) == emoji)
                reactions.remove(user);
            else
                reactions.insert(user, emoji);
            message.insert(QStringLiteral("reactions"), reactions);
            return QJsonObject {
                { QStringLiteral("type"), QStringLiteral("reaction") },
                { QStringLiteral("reactions"), reactions },
            };
        });

    // One vote per user and poll; "poll_votes" maps option ids to the
    // voters' ids written as text, which is how clients tell their own vote.
    routeMessageChange(server, QStringLiteral("/vote_poll"),
        [](QJsonObject &message, const TestRequest &request) -> Outcome {
            const std::optional<qint64> option = intOf(request.json().value(QLatin1String("option_id")));
            const QJsonArray options = message.value(QLatin1String("poll_data"))
                                           .toObject()
                                           .value(QLatin1String("options"))
                                           .toArray();
            // An option id is its position in "options": with three options, 0, 1 and 2 are valid.
            // A message without a poll has an empty list, so every vote on it is refused here.
            if (!option || *option < 0 || *option >= options.size())
                return TestResponse::error(400, QStringLiteral("invalid_option"));
            const QJsonValue voter(QString::number(*request.userId));
            QJsonObject votes = message.value(QLatin1String("poll_votes")).toObject();
            // The voter is taken out of every option before being added to the chosen one, so a
            // second vote moves the first. From {"0": ["7"], "1": ["9"]}, a vote of user 7 for
            // option 1 gives {"0": [], "1": ["9", "7"]}. Voting for the same option again keeps
            // the vote, unlike a repeated reaction. keys() returns its own list, so inserting
            // inside the loop is fine.
            for (const QString &key : votes.keys()) {
                QJsonArray voters = votes.value(key).toArray();
                // Runs backwards so that a removal does not shift entries still to be checked.
                for (qsizetype i = voters.size() - 1; i >= 0; --i) {
                    if (voters.at(i) == voter)
                        voters.removeAt(i);
                }
                votes.insert(key, voters);
            }
            QJsonArray chosen = votes.value(QString::number(*option)).toArray();
            chosen.append(voter);
            votes.insert(QString::number(*option), chosen);
            message.insert(QStringLiteral("poll_votes"), votes);
            return QJsonObject {
                { QStringLiteral("type"), QStringLiteral("poll_update") },
                { QStringLiteral("poll_votes"), votes },
            };
        });

    // A one-time message read by a recipient is gone for everyone; the
    // sender cannot burn what it sent.
    server.route(
        "POST", QStringLiteral("/burn_message"), TestAccess::User, [&server](const TestRequest &request) {
            TestResponse refusal;
            QJsonObject *message = messageFor(server, request, &refusal);
            if (!message)
                return refusal;
            const QJsonValue oneTime = message->value(QLatin1String("is_one_time"));
            // The flag may be stored as true or as the number 1; both count.
            if (!(oneTime.toBool() || intOf(oneTime) == 1))
                return TestResponse::error(400, QStringLiteral("not_one_time"));
            // In a group, any one member other than the sender can burn the message for all.
            if (intOr0(*message, "sender_id") == *request.userId)
                return TestResponse::error(403, QStringLiteral("not_the_recipient"));
            const qint64 id = intOr0(*message, "id");
            TestMessages::of(server).removeIf([id](const QJsonObject &m) { return intOr0(m, "id") == id; });
            return TestResponse::success();
        });

    server.route("POST", QStringLiteral("/messages/<id>/view"), TestAccess::User,
        [&server](const TestRequest &request) {
            // The id comes from the path here and messageFor reads it from the body, so the same
            // two checks are repeated with the same error codes.
            QJsonObject *message = TestMessages::of(server).find(request.argInt(0));
            if (!message)
                return TestResponse::error(404, QStringLiteral("message_not_found"));
            if (!partiesOf(server, *message).contains(*request.userId))
                return TestResponse::error(403, QStringLiteral("not_a_party"));
            // A message without "views" starts from 0. Each call counts, also repeated ones by the
            // same user and those of the sender.
            message->insert(QStringLiteral("views"), intOr0(*message, "views") + 1);
            return TestResponse::success();
        });
}

void registerHistoryAndMarks(TestServer &server)
{
    server.route(
        "GET", QStringLiteral("/get_messages/<id>"), TestAccess::User, [&server](const TestRequest &request) {
            // The caller's own id is always one side of the lookup, so only conversations the
            // caller takes part in can be read.
            const qint64 peer = request.argInt(0);
            return TestResponse::json(
                newestPage(TestMessages::of(server).between(*request.userId, peer), request.query));
        });

    // The reader marks what the peer sent; the peer learns it with "read".
    server.route(
        "POST", QStringLiteral("/read_messages"), TestAccess::User, [&server](const TestRequest &request) {
            const std::optional<qint64> peer = intOf(request.json().value(QLatin1String("sender_id")));
            if (!peer)
                return TestResponse::error(400, QStringLiteral("sender_id_required"));
            const qint64 reader = *request.userId;
            QJsonArray marked;
            for (const QJsonObject &listed : TestMessages::of(server).between(reader, *peer)) {
                // Each listed message is looked up again by id so that the mark lands on the
                // stored object. The ids come from the same store, which is why the result is used
                // without a null check.
                QJsonObject *message = TestMessages::of(server).find(intOr0(listed, "id"));
                // Skips the reader's own messages and those already marked, so a repeated call
                // marks nothing and sends no frame.
                if (intOr0(*message, "sender_id") != *peer || intOr0(*message, "receiver_id") != reader
                    || intOr0(*message, "is_read") == 1)
                    continue;
                message->insert(QStringLiteral("is_read"), 1);
                marked.append(message->value(QLatin1String("id")));
            }
            if (!marked.isEmpty() && *peer != reader) {
                // "sender_id" is the author of the messages, who is also the one receiving this
                // frame, and "receiver_id" is the reader.
                server.sendToUser(*peer,
                    QJsonObject {
                        { QStringLiteral("type"), QStringLiteral("read") },
                        { QStringLiteral("sender_id"), *peer },
                        { QStringLiteral("receiver_id"), reader },
                        { QStringLiteral("message_ids"), marked },
                    });
            }
            return TestResponse::success();
        });

    server.route("POST", QStringLiteral("/groups/mark_read"), TestAccess::User,
        [&server](const TestRequest &request) {
            const std::optional<qint64> group = intOf(request.json().value(QLatin1String("group_id")));
            if (!group)
                return TestResponse::error(400, QStringLiteral("group_id_required"));
            if (!TestGroups::of(server).isMember(*group, *request.userId))
                return TestResponse::error(403, QStringLiteral("not_a_member"));
            // A group keeps one position per member instead of a mark on each message: the highest
            // message id, or 0 while the group has no messages.
            qint64 newest = 0;
            for (const QJsonObject &message : TestMessages::of(server).ofGroup(*group))
                newest = std::max(newest, intOr0(message, "id"));
            TestGroups::of(server).setReadUpTo(*group, *request.userId, newest);
            return TestResponse::success();
        });

    // Both sides lose the conversation; each is told which chat went.
    server.route(
        "POST", QStringLiteral("/clear_history"), TestAccess::User, [&server](const TestRequest &request) {
            const std::optional<qint64> other = intOf(request.json().value(QLatin1String("other_id")));
            if (!other)
                return TestResponse::error(400, QStringLiteral("other_id_required"));
            const qint64 me = *request.userId;
            TestMessages::of(server).removeIf([me, other](const QJsonObject &message) {
                // Must come first: a group message is kept whoever sent it. Below, both directions
                // of the one-to-one chat match.
                if (groupOf(message))
                    return false;
                const qint64 sender = intOr0(message, "sender_id");
                const qint64 receiver = intOr0(message, "receiver_id");
                return (sender == me && receiver == *other) || (sender == *other && receiver == me);
            });
            // Each side is told the other's id: when user 3 clears the chat with user 8, user 3
            // gets 8 and user 8 gets 3.
            const auto cleared = [](qint64 with) {
                return QJsonObject {
                    { QStringLiteral("type"), QStringLiteral("delete_message") },
                    { QStringLiteral("all_with_user_id"), with },
                };
            };
            server.sendToUser(me, cleared(*other));
            if (*other != me)
                server.sendToUser(*other, cleared(me));
            return TestResponse::success();
        });
}

// The handlers copy the shared pointer, so the topics stay alive after registration has returned.
void registerTopics(TestServer &server, std::shared_ptr<ConversationState> state)
{
    server.route("GET", QStringLiteral("/groups/<id>/topics"), TestAccess::User,
        [&server, state](const TestRequest &request) {
            const qint64 group = request.argInt(0);
            if (!TestGroups::of(server).isMember(group, *request.userId))
                return TestResponse::error(403, QStringLiteral("not_a_member"));
            QJsonArray topics;
            // value() gives an empty list for a group without topics, and the answer is then an
            // empty array.
            for (const Topic &topic : state->topics.value(group)) {
                topics.append(QJsonObject {
                    { QStringLiteral("id"), topic.id },
                    { QStringLiteral("group_id"), group },
                    { QStringLiteral("title"), topic.title },
                });
            }
            return TestResponse::json(topics);
        });

    server.route("POST", QStringLiteral("/groups/<id>/topics"), TestAccess::User,
        [&server, state](const TestRequest &request) {
            const qint64 group = request.argInt(0);
            if (!TestGroups::of(server).isMember(group, *request.userId))
                return TestResponse::error(403, QStringLiteral("not_a_member"));
            // A missing title or one that is no string becomes empty text and is refused together
            // with a blank one.
            const QString title = request.json().value(QLatin1String("title")).toString().trimmed();
            if (title.isEmpty())
                return TestResponse::error(400, QStringLiteral("title_required"));
            const Topic topic { state->nextTopicId++, title };
            state->topics[group].append(topic);
            // The 0 fills the place where entries about a member carry that member's id; a topic
            // has no such target.
            TestGroups::of(server).log(group, QStringLiteral("create_topic"), *request.userId, 0, title);
            return TestResponse::json(
                QJsonObject { { QStringLiteral("id"), topic.id }, { QStringLiteral("title"), title } });
        });

    server.route("POST", QStringLiteral("/groups/<id>/delete_topic"), TestAccess::User,
        [&server, state](const TestRequest &request) {
            const qint64 group = request.argInt(0);
            const TestGroups::Group *found = TestGroups::of(server).find(group);
            if (!found)
                return TestResponse::error(404, QStringLiteral("group_not_found"));
            // The creator and admins may delete; members may not.
            if (TestGroups::of(server).role(group, *request.userId) == QLatin1String("member"))
                return TestResponse::error(403, QStringLiteral("not_allowed"));
            const std::optional<qint64> topic = intOf(request.json().value(QLatin1String("topic_id")));
            // A reference to the stored list, so that the erase below changes the shared state and
            // not a copy.
            QList<Topic> &topics = state->topics[group];
            // Without a valid "topic_id" the search is skipped and the end iterator leads to the
            // same 404 as an unknown topic.
            const auto removed = topic
                ? std::find_if(topics.cbegin(), topics.cend(), [&](const Topic &t) { return t.id == *topic; })
                : topics.cend();
            if (removed == topics.cend())
                return TestResponse::error(404, QStringLiteral("topic_not_found"));
            // Copied before the erase, which invalidates the iterator, because the log entry still
            // needs it.
            const QString title = removed->title;
            topics.erase(removed);
            TestGroups::of(server).log(group, QStringLiteral("delete_topic"), *request.userId, 0, title);
            // The topic's messages go with it. `topic` holds a value by now, so messages without a
            // topic, or of another group, do not match.
            TestMessages::of(server).removeIf([&](const QJsonObject &message) {
                return groupOf(message) == group && intOf(message.value(QLatin1String("topic_id"))) == topic;
            });
            return TestResponse::success();
        });
}

void registerFrames(TestServer &server)
{
    // Typing goes to the one it names, always as its real sender.
    server.onFrame(QStringLiteral("typing"), [](TestServer &s, qint64 from, const QJsonObject &frame) {
        const qint64 receiver = intOr0(frame, "receiver_id");
        // A missing or malformed receiver reads as 0 and is dropped here without an answer, as is
        // typing to oneself.
        if (receiver <= 0 || receiver == from)
            return;
        QJsonObject relayed = frame;
        relayed.insert(QStringLiteral("sender_id"), from);
        s.sendToUser(receiver, relayed);
    });

    // Only the receiver of a message can acknowledge it; its sender hears so.
    server.onFrame(QStringLiteral("delivered_ack"), [](TestServer &s, qint64 from, const QJsonObject &frame) {
        QJsonObject *message = TestMessages::of(s).find(intOr0(frame, "message_id"));
        if (!message)
            return;
        const qint64 sender = intOr0(*message, "sender_id");
        // In a group any member counts as a receiver; the sender is ruled out just below.
        const bool receiver = groupOf(*message) ? TestGroups::of(s).isMember(*groupOf(*message), from)
                                                : intOr0(*message, "receiver_id") == from;
        if (!receiver || sender == from)
            return;
        // Only "sent" moves on to "delivered", so a late acknowledgement cannot overwrite another
        // status. The frame goes out regardless, so the sender hears of each group member's
        // acknowledgement.
        if (message->value(QLatin1String("status")).toString() == QLatin1String("sent"))
            message->insert(QStringLiteral("status"), QStringLiteral("delivered"));
        // "sender_id" is the one who acknowledges and "receiver_id" the message's author, the
        // reverse of the "read" frame. If user 3 wrote and user 8 acknowledges, this frame has
        // sender 8 and receiver 3, where "read" has sender 3 and receiver 8.
        s.sendToUser(sender,
            QJsonObject {
                { QStringLiteral("type"), QStringLiteral("delivered") },
                { QStringLiteral("message_id"), message->value(QLatin1String("id")) },
                { QStringLiteral("sender_id"), from },
                { QStringLiteral("receiver_id"), sender },
            });
    });

    // Goes to every other account, whether or not the two have ever talked.
    const auto announce = [&server](qint64 user, bool online) {
        const QJsonObject frame {
            { QStringLiteral("type"), QStringLiteral("status") },
            { QStringLiteral("user_id"), user },
            { QStringLiteral("is_online"), online },
        };
        for (qint64 other : server.accounts().ids()) {
            if (other != user)
                server.sendToUser(other, frame);
        }
    };
    QObject::connect(&server, &TestServer::socketAccepted, &server, [&server, announce](qint64 user) {
        // Relies on the count already including the new socket when the signal arrives. A second
        // socket of the same user makes it 2 and stays silent.
        if (server.socketCount(user) == 1)
            announce(user, true);
    });
    QObject::connect(&server, &TestServer::socketClosed, &server, [&server, announce](qint64 user) {
        // Likewise expects the closed socket to be gone from the count, so closing one of two
        // leaves 1 and announces nothing.
        if (server.socketCount(user) == 0)
            announce(user, false);
    });
}

} // namespace

void registerConversationRoutes(TestServer &server)
{
    // Made anew on each call, so servers running side by side do not share topics or topic ids.
    auto state = std::make_shared<ConversationState>();
    registerMessageChanges(server);
    registerHistoryAndMarks(server);
    registerTopics(server, state);
    registerFrames(server);
}
