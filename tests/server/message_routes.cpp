// Paths of messages: sending (one-to-one and group) and a group's history.
// Accepted messages go to the socket of every party as a "message" frame; one
// with "scheduled_at" ahead of the server's clock is kept until that moment
// and only then stored and sent.
#include "server/test_groups.h"
#include "server/test_messages.h"
#include "server/test_routes.h"
#include "server/test_server.h"

#include <QDateTime>
#include <QJsonArray>

#include <cmath>
#include <optional>

namespace {

// Longest page of group history in one answer.
constexpr int kPageSize = 50;

// Reads an id from JSON, where every number is a double. 5 and 5.0 give 5; 2.5, 0, negative
// numbers, strings, null and a missing key give nothing, so a group_id of 0 means "no group".
std::optional<qint64> positiveInt(const QJsonValue &value)
{
    if (!value.isDouble() || value.toDouble() != std::floor(value.toDouble()) || value.toDouble() <= 0)
        return std::nullopt;
    return qint64(value.toDouble());
}

// A missing key reads as undefined, and inserting an undefined value into a QJsonObject drops the
// key. Turning it into null keeps the key in the record, so clients see the same fields in every
// message.
QJsonValue orNull(const QJsonObject &body, const char *key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
}

// Accepts true or the number 1; anything else, a missing key included, counts as 0.
int flag(const QJsonValue &value)
{
    return value == QJsonValue(true) || value == QJsonValue(1) ? 1 : 0;
}

// Stores a message under its id and sends it to every party.
void deliver(TestServer &server, QJsonObject record)
{
    TestMessages &messages = TestMessages::of(server);
    // Stamped at delivery, not when the request came in, so a scheduled message carries the time
    // it was really sent.
    record.insert(QStringLiteral("time"), messages.now().toString(Qt::ISODateWithMs));
    record = messages.add(record);

    // Copied after the store has returned the record, so the frame carries its id. The "type" key
    // belongs to the frame only and stays out of the stored message.
    QJsonObject frame = record;
    frame.insert(QStringLiteral("type"), QStringLiteral("message"));
    // A group message goes to all members, the sender among them if still a member, and the
    // receiver is ignored.
    if (const std::optional<qint64> groupId = positiveInt(record.value(QLatin1String("group_id")))) {
        for (qint64 member : TestGroups::of(server).memberIds(*groupId))
            server.sendToUser(member, frame);
        return;
    }
    const qint64 sender = qint64(record.value(QLatin1String("sender_id")).toDouble());
    const qint64 receiver = qint64(record.value(QLatin1String("receiver_id")).toDouble());
    server.sendToUser(receiver, frame);
    // The sender's own sockets get the frame too; a message to oneself is sent only once.
    if (receiver != sender)
        server.sendToUser(sender, frame);
}

// Checks the whole request before anything is stored, then either holds the record for later or
// delivers it now. Both ways use the same record and the same deliver.
TestResponse sendMessage(TestServer &server, const TestRequest &request)
{
    TestGroups &groups = TestGroups::of(server);
    const QJsonObject body = request.json();
    const qint64 sender = *request.userId;
    const QJsonValue text = body.value(QLatin1String("message_text"));
    if (!text.isString())
        return TestResponse::error(400, QStringLiteral("message_text_required"));
    const std::optional<qint64> groupId = positiveInt(body.value(QLatin1String("group_id")));
    const std::optional<qint64> receiverId = positiveInt(body.value(QLatin1String("receiver_id")));
    // If both a group and a receiver are given, the group decides. The order of these three checks
    // fixes which error is reported: someone outside the group gets "not_a_member", whatever the
    // other two would say.
    if (groupId && !groups.isMember(*groupId, sender))
        return TestResponse::error(403, QStringLiteral("not_a_member"));
    if (groupId && groups.isMuted(*groupId, sender))
        return TestResponse::error(403, QStringLiteral("muted"));
    if (groupId && !groups.mayPost(*groupId, sender))
        return TestResponse::error(403, QStringLiteral("channel_read_only"));
    if (!groupId && !receiverId)
        return TestResponse::error(400, QStringLiteral("receiver_required"));

    // The client writes its local date and time without a zone: this
    // server runs beside it, on the same machine.
    const QJsonValue scheduled = body.value(QLatin1String("scheduled_at"));
    QDateTime due;
    // Null and a missing key both mean "send now". A value that is not a string reads as empty
    // text, fails to parse and is refused.
    if (!scheduled.isNull() && !scheduled.isUndefined()) {
        due = QDateTime::fromString(scheduled.toString(), Qt::ISODateWithMs);
        if (!due.isValid())
            return TestResponse::error(400, QStringLiteral("bad_scheduled_at"));
    }

    const QJsonValue expire = body.value(QLatin1String("expire_in"));
    // Names change on the way in: the client sends "message_text", while stored records and frames
    // use "text". For a group message without a receiver, receiver_id is 0.
    QJsonObject record {
        { QStringLiteral("sender_id"), sender },
        { QStringLiteral("sender_name"), server.accounts().find(sender)->username },
        { QStringLiteral("receiver_id"), receiverId ? QJsonValue(*receiverId) : QJsonValue(0) },
        { QStringLiteral("group_id"), groupId ? QJsonValue(*groupId) : QJsonValue(QJsonValue::Null) },
        { QStringLiteral("topic_id"), orNull(body, "topic_id") },
        { QStringLiteral("text"), text },
        { QStringLiteral("rich_text"), orNull(body, "rich_text") },
        { QStringLiteral("file_url"), body.value(QLatin1String("file_url")).toString() },
        { QStringLiteral("message_type"),
            body.value(QLatin1String("message_type")).toString(QStringLiteral("text")) },
        { QStringLiteral("status"), QStringLiteral("sent") },
        { QStringLiteral("is_read"), 0 },
        { QStringLiteral("reply_to_id"), orNull(body, "reply_to_id") },
        { QStringLiteral("is_pinned"), 0 },
        { QStringLiteral("is_one_time"), flag(body.value(QLatin1String("is_one_time"))) },
        { QStringLiteral("expire_in"), expire.isDouble() ? expire : QJsonValue(0) },
        { QStringLiteral("is_edited"), 0 },
        { QStringLiteral("reactions"), QJsonObject() },
        { QStringLiteral("poll_data"), orNull(body, "poll_data") },
        { QStringLiteral("scheduled_at"), orNull(body, "scheduled_at") },
    };
    TestMessages &messages = TestMessages::of(server);
    // A moment already past is not an error; the message goes out at once. The held callback keeps
    // a reference to the server, which must outlive it.
    if (due.isValid() && due > messages.now()) {
        messages.hold(due, record, [&server](QJsonObject held) { deliver(server, std::move(held)); });
        return TestResponse::json(QJsonObject { { QStringLiteral("status"), QStringLiteral("scheduled") },
            { QStringLiteral("scheduled_at"), scheduled } });
    }
    deliver(server, record);
    // Takes the store's last record as the one deliver has just added, so nothing may be added
    // between the two calls.
    return TestResponse::json(messages.all().last());
}

} // namespace

void registerMessageRoutes(TestServer &server)
{
    server.route("POST", QStringLiteral("/send_message"), TestAccess::User,
        [&server](const TestRequest &request) { return sendMessage(server, request); });

    // The newest page of a group, or the page before "last_id", oldest first.
    server.route("GET", QStringLiteral("/get_group_messages/<id>"), TestAccess::User,
        [&server](const TestRequest &request) {
            const qint64 groupId = request.argInt(0);
            if (!TestGroups::of(server).isMember(groupId, *request.userId))
                return TestResponse::error(403, QStringLiteral("not_a_member"));
            const QString lastId = request.query.queryItemValue(QStringLiteral("last_id"));
            // Minus one stands for "no limit", that is, the newest page.
            const qint64 before = lastId.isEmpty() ? -1 : lastId.toLongLong();
            // With "topic_id" only that topic's messages.
            const QString topic = request.query.queryItemValue(QStringLiteral("topic_id"));
            QList<QJsonObject> messages;
            for (const QJsonObject &message : TestMessages::of(server).ofGroup(groupId)) {
                // The stored topic_id is whatever JSON the sender gave, so it is compared as text:
                // the number 7 and the string "7" both match "topic_id=7". A null topic becomes
                // empty text and matches no topic.
                if (!topic.isEmpty()
                    && message.value(QLatin1String("topic_id")).toVariant().toString() != topic)
                    continue;
                if (before < 0 || qint64(message.value(QLatin1String("id")).toDouble()) < before)
                    messages.append(message);
            }
            QJsonArray page;
            // Takes the end of the list and keeps its order. With ids 1 to 120 the first page is
            // 71 to 120; asking again with "last_id=71" leaves 70 messages and gives 21 to 70. The
            // limit at 0 covers groups with fewer than 50.
            for (qsizetype i = std::max<qsizetype>(0, messages.size() - kPageSize); i < messages.size(); ++i)
                page.append(messages.at(i));
            return TestResponse::json(page);
        });
}
