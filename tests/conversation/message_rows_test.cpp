// The list's derived values, labels and menu, without a server. The program
// runs with the local zone five hours east of UTC (TZ in CMake), so that a
// time read in the wrong zone shows.
#include "conversation/message_list_model.h"
#include "conversation/message_list_view.h"
#include "conversation/pinned_message_bar_view.h"
#include "conversation/scroll_down_button_view.h"
#include "support/fake_clock.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Hand-made message records go through the row builder, the list model and the views' static
// helpers, and what comes out is compared with tables of literals or with a second, independent
// computation. message() makes a record, and rowsOf() builds a list with a new builder each time,
// which gives the plain answer that a reused builder has to match. The model tests pass each list
// through apply(), which checks the resulting rows; their signal spies keep counting from
// construction, so a test clears a spy just before the step whose signals it counts.
constexpr qint64 kMe = 1;
constexpr qint64 kPeer = 2;
// A fixed day keeps "Сегодня" and "Вчера" independent of the real clock: the 10th is today and the
// 9th is yesterday.
const QDate kToday(2024, 3, 10);

// The arguments win over the same keys in `extra`; only the text is a default, which `extra` may
// replace.
ChatMessage message(qint64 id, qint64 sender, const QString &time, QJsonObject extra = {})
{
    extra.insert(QStringLiteral("id"), id);
    extra.insert(QStringLiteral("sender_id"), sender);
    extra.insert(QStringLiteral("time"), time);
    // A key holding null counts as present, so a case can pass { "text", QJsonValue() } and get a
    // message without text instead of "text 5".
    if (!extra.contains(QLatin1String("text")))
        extra.insert(QStringLiteral("text"), QStringLiteral("text %1").arg(id));
    return ChatMessage(extra);
}

// Nothing is carried over between calls, because the builder lives only for this one build.
QList<MessageRow> rowsOf(const QList<ChatMessage> &messages)
{
    MessageRows rows;
    return rows.build(messages, kMe, kToday);
}

TEST(MessageListLabels, ReadTheServersTimeAsUtcAndShowItLocally)
{
    struct Case
    {
        const char *time;
        const char *dayKey;
        const char *timeLabel;
        const char *dateLabel;
    };
    // Day keys have no leading zeros, and the year enters the label only when it differs from that
    // of kToday, as in "31 декабря 2023". A time that cannot be read gives three empty strings,
    // and one with an offset other than Z counts as unreadable here. For 20:00 UTC, five hours
    // more is 01:00, so both the key and the label move on to the 6th.
    const Case cases[] = {
        // No zone: UTC all the same, shown five hours later.
        { "2024-03-05T10:00:00", "2024-3-5", "15:00", "5 марта" },
        { "2024-03-05T10:00:00Z", "2024-3-5", "15:00", "5 марта" },
        { "2024-03-05T04:05:00.123Z", "2024-3-5", "09:05", "5 марта" },
        // Late in the UTC day is the next local day.
        { "2024-03-05T20:00:00Z", "2024-3-6", "01:00", "6 марта" },
        { "2024-03-10T08:00:00Z", "2024-3-10", "13:00", "Сегодня" },
        { "2024-03-09T08:00:00Z", "2024-3-9", "13:00", "Вчера" },
        { "2023-12-31T08:00:00Z", "2023-12-31", "13:00", "31 декабря 2023" },
        { "", "", "", "" },
        { "yesterday", "", "", "" },
        { "2024-03-05T10:00:00+03:00", "", "", "" },
    };
    for (const Case &c : cases) {
        const QString time = QString::fromUtf8(c.time);
        EXPECT_EQ(MessageListView::dayKey(time), QString::fromUtf8(c.dayKey)) << c.time;
        EXPECT_EQ(MessageListView::timeLabel(time), QString::fromUtf8(c.timeLabel)) << c.time;
        EXPECT_EQ(MessageListView::dateLabel(time, kToday), QString::fromUtf8(c.dateLabel)) << c.time;
    }
    // Yesterday of an earlier year is still "Вчера".
    EXPECT_EQ(MessageListView::dateLabel(QStringLiteral("2023-12-31T08:00:00Z"), QDate(2024, 1, 1)),
        QStringLiteral("Вчера"));
}

// Whether a row is first or last of its run follows the neighbours' senders alone, while endsRun
// also reacts to a change of day. Rows 0 and 1 share a sender on the 8th and the 9th, so row 0
// ends the run visually without being its last row.
TEST(MessageRows, OneSenderOnTwoDaysEndsTheRunOnTheFirstDayWithoutStartingANewOne)
{
    const QList<MessageRow> rows = rowsOf({
        message(1, kPeer, QStringLiteral("2024-03-08T08:00:00Z")),
        message(2, kPeer, QStringLiteral("2024-03-09T08:00:00Z")),
        message(3, kMe, QStringLiteral("2024-03-09T09:00:00Z")),
    });
    // The asserted size stops the test here before an index below could go out of range.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[0].firstOfRun);
    EXPECT_FALSE(rows[0].lastOfRun);
    EXPECT_TRUE(rows[0].endsRun);
    // A row that opens a run gets 8 above it and one that continues its sender's run gets 2, even
    // when a new day starts there, as row 1 shows. Below, row 0 gets its 6 although its sender
    // goes on in the next row.
    EXPECT_EQ(rows[0].spacingAbove(), 8);
    EXPECT_EQ(rows[0].spacingBelow(), 6);
    EXPECT_TRUE(rows[0].showsDaySeparator());
    EXPECT_EQ(rows[0].dayText, QStringLiteral("8 марта"));

    EXPECT_TRUE(rows[1].startsDay);
    EXPECT_EQ(rows[1].dayText, QStringLiteral("Вчера"));
    EXPECT_FALSE(rows[1].firstOfRun);
    EXPECT_EQ(rows[1].spacingAbove(), 2);
    EXPECT_TRUE(rows[1].lastOfRun);

    EXPECT_TRUE(rows[2].isMine);
    EXPECT_TRUE(rows[2].firstOfRun);
    // The sender changes at 09:00 on the same day, so a new run begins without a new day.
    EXPECT_FALSE(rows[2].startsDay);
    EXPECT_FALSE(rows[1].isMine);
}

TEST(MessageRows, TheFirstMessageGetsASeparatorOnlyWhenItsTimeReads)
{
    const QList<MessageRow> invalidFirst = rowsOf({
        message(1, kPeer, QStringLiteral("garbage")),
        message(2, kPeer, QStringLiteral("2024-03-09T08:00:00Z")),
        message(3, kPeer, QString()),
        message(4, kPeer, QStringLiteral("2024-03-09T09:00:00Z")),
    });
    // The first row starts a day because nothing precedes it, but a separator also needs a label,
    // and an unreadable time has none. Row 1 then shows one, since its key "2024-3-9" differs from
    // the empty key before it.
    EXPECT_TRUE(invalidFirst[0].startsDay);
    EXPECT_FALSE(invalidFirst[0].showsDaySeparator());
    EXPECT_TRUE(invalidFirst[1].showsDaySeparator());
    // An unreadable time in between starts no day, and the next one does
    // again only when its day differs from the unreadable one's (empty) key.
    EXPECT_FALSE(invalidFirst[2].startsDay);
    EXPECT_EQ(invalidFirst[2].timeText, QString());
    EXPECT_TRUE(invalidFirst[3].startsDay);

    EXPECT_TRUE(rowsOf({}).isEmpty());
}

// The order of the checks matters: one-time comes before poll, and poll and voice come before a
// plain file. The flag counts as set for true and for 1, but not for 0. An image with an empty
// file_url has nothing to show as media and falls back to text.
TEST(MessageRows, PickTheBubbleByTheFirstKindThatFits)
{
    struct Case
    {
        QJsonObject extra;
        BubbleKind kind;
    };
    const auto obj = [](std::initializer_list<QPair<QString, QJsonValue>> pairs) {
        QJsonObject o;
        for (const auto &p : pairs)
            o.insert(p.first, p.second);
        return o;
    };
    const Case cases[] = {
        { obj({ { "is_one_time", true }, { "message_type", "poll" } }), BubbleKind::oneTime },
        { obj({ { "is_one_time", 1 }, { "file_url", "http://x/a.png" } }), BubbleKind::oneTime },
        { obj({ { "message_type", "poll" }, { "file_url", "http://x/a.png" } }), BubbleKind::poll },
        { obj({ { "message_type", "bot_ui" } }), BubbleKind::botUi },
        { obj({ { "message_type", "voice" }, { "file_url", "http://x/a.ogg" } }), BubbleKind::voiceNote },
        { obj({ { "message_type", "video_note" } }), BubbleKind::voiceNote },
        { obj({ { "message_type", "image" }, { "file_url", "http://x/a.png" } }), BubbleKind::media },
        { obj({ { "message_type", "image" }, { "file_url", "" } }), BubbleKind::text },
        { obj({ { "is_one_time", 0 } }), BubbleKind::text },
    };
    for (const Case &c : cases) {
        // The enums are compared as int so that a failure prints readable numbers.
        EXPECT_EQ(int(MessageRows::bubbleKind(message(1, kPeer, {}, c.extra))), int(c.kind))
            << QJsonDocument(c.extra).toJson().toStdString();
    }
}

// Pending and error are decided before is_read is looked at, so { "error", 1 } keeps its error
// mark. After them, either is_read or the status "read" is enough for the read icon, then comes
// delivered, and anything left shows as sent.
TEST(MessageRows, AFailedSendShowsAnErrorMarkNotTheTickOfASentOne)
{
    struct Case
    {
        QJsonValue status;
        QJsonValue isRead;
        StatusIcon icon;
    };
    const Case cases[] = {
        { "pending", 1, StatusIcon::pending },
        { "error", 0, StatusIcon::error },
        { "error", 1, StatusIcon::error },
        { "sent", 1, StatusIcon::read },
        { "read", 0, StatusIcon::read },
        { "delivered", 0, StatusIcon::delivered },
        { "sent", 0, StatusIcon::sent },
        { QJsonValue(), QJsonValue(), StatusIcon::sent },
    };
    for (const Case &c : cases) {
        QJsonObject extra;
        // A default QJsonValue is null, not undefined, so the last case stores explicit nulls in
        // both keys and must still come out as sent.
        if (!c.status.isUndefined())
            extra.insert(QStringLiteral("status"), c.status);
        if (!c.isRead.isUndefined())
            extra.insert(QStringLiteral("is_read"), c.isRead);
        EXPECT_EQ(int(MessageRows::statusIcon(message(1, kMe, {}, extra))), int(c.icon))
            << c.status.toString().toStdString();
    }
}

// Message 2 is unread but the user's own, and message 3 has no is_read key, which does not count
// as unread. That leaves message 4, at index 3, as the oldest unread one. Without messages 4 and 5
// there is none, and the index is -1.
TEST(MessageRows, TheUnreadDividerStandsAboveTheOldestUnreadMessageFromSomeoneElse)
{
    const QJsonObject unread { { "is_read", 0 } };
    const QList<ChatMessage> messages {
        message(1, kPeer, {}, { { "is_read", 1 } }),
        message(2, kMe, {}, unread),
        message(3, kPeer, {}),
        message(4, kPeer, {}, unread),
        message(5, kPeer, {}, unread),
    };
    EXPECT_EQ(MessageRows::firstUnreadIndex(messages, kMe), 3);
    const QList<MessageRow> rows = rowsOf(messages);
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].unreadDivider, i == 3) << i;
    EXPECT_EQ(MessageRows::firstUnreadIndex(messages.mid(0, 3), kMe), -1);
}

TEST(MessageRows, ABuilderThatKeepsItsRowsGivesWhatAFreshOneGivesAfterEveryChange)
{
    // Live messages, older pages, edits, reads and deletions at either end
    // and in between, from two senders over a few days and with unread ones:
    // rows taken over from the last build must be the rows a fresh build
    // derives, neighbours, day separators and the divider included.
    QRandomGenerator random(7);
    qint64 nextId = 1;
    // Ids rise by one while times are drawn by the hour from the 96 hours after 08:00 UTC on 7
    // March. Neighbours are therefore not sorted by time, and a day can change between any two
    // rows. About one message in four is unread.
    const auto another = [&] {
        const qint64 id = nextId++;
        const QString time = QDateTime(QDate(2024, 3, 7), QTime(8, 0), Qt::UTC)
                                 .addSecs(random.bounded(4 * 24) * 3600)
                                 .toString(Qt::ISODate);
        return message(
            id, random.bounded(2) ? kMe : kPeer, time, { { "is_read", random.bounded(4) ? 1 : 0 } });
    };
    QList<ChatMessage> messages;
    for (int i = 0; i < 12; ++i)
        messages.append(another());
    // This builder outlives all the steps, so each build can start from the rows of the one
    // before.
    MessageRows kept;
    for (int step = 0; step < 300; ++step) {
        // The position may equal the size, which an insertion accepts as the end. Removal and
        // editing clamp it to the last index.
        const int at = random.bounded(int(messages.size()) + 1);
        switch (random.bounded(6)) {
        case 0:
            messages.append(another());
            break;
        case 1:
            messages.insert(0, another());
            break;
        case 2:
            messages.insert(at, another());
            break;
        case 3:
            if (!messages.isEmpty())
                messages.removeAt(std::min(at, int(messages.size()) - 1));
            break;
        case 4:
            if (!messages.isEmpty())
                messages[std::min(at, int(messages.size()) - 1)].json().insert(QStringLiteral("is_read"), 1);
            break;
        default:
            // Nothing changed: the provider notifies for other reasons too.
            break;
        }
        // Both builds get the same list, user and day, so any difference must come from what the
        // kept builder carried over.
        const QList<MessageRow> rows = kept.build(messages, kMe, kToday);
        const QList<MessageRow> fresh = rowsOf(messages);
        ASSERT_EQ(rows.size(), fresh.size()) << step;
        for (int i = 0; i < rows.size(); ++i)
            ASSERT_TRUE(rows[i] == fresh[i]) << "step " << step << ", row " << i;
    }
    // Another day or another user reads every message again.
    const QList<MessageRow> tomorrow = kept.build(messages, kMe, kToday.addDays(1));
    // Day labels depend on today: a row from the 10th, labelled "Сегодня" a moment ago, has to
    // read "Вчера" when today is the 11th.
    EXPECT_TRUE(tomorrow == MessageRows().build(messages, kMe, kToday.addDays(1)));
    // The kept builder last ran for kMe on the 11th, so this call changes both the user and the
    // day at once.
    EXPECT_TRUE(kept.build(messages, kPeer, kToday) == MessageRows().build(messages, kPeer, kToday));
}

TEST(MessageRows, LabelTimesAroundAZonesOffsetChangesAsEachTimeReadOnItsOwn)
{
    // The builder reads the zone's offset once an hour; around changes, at
    // whole and half hours (Lord Howe moves by 30 minutes, Kathmandu moved
    // to +05:45 at 18:30 UTC), its labels are those of each time read alone.
    const QByteArray zoneBefore = qgetenv("TZ");
    for (const char *zone :
        { "Europe/Berlin", "Australia/Lord_Howe", "Asia/Kathmandu", "America/St_Johns" }) {
        SCOPED_TRACE(zone);
        // The zone is switched before the builder and the static helpers run, so both sides of the
        // comparison read their times in the same local zone.
        qputenv("TZ", zone);
        const QTimeZone tz(zone);
        ASSERT_TRUE(tz.isValid());
        QList<ChatMessage> messages;
        // The search begins in mid-1985, ahead of Kathmandu's move.
        QDateTime from(QDate(1985, 6, 1), QTime(0, 0), Qt::UTC);
        for (int changes = 0; changes < 6; ++changes) {
            // A zone can have fewer than six changes ahead, in which case the result is invalid
            // and the search ends.
            const QTimeZone::OffsetData change = tz.nextTransition(from);
            if (!change.atUtc.isValid())
                break;
            // Two hours on either side of a change in steps of 197 seconds give 74 times. As 197
            // does not divide an hour, the samples fall on varying minutes and seconds instead of
            // repeating the same ones.
            for (qint64 s = -2 * 3600; s <= 2 * 3600; s += 197) {
                messages.append(
                    message(messages.size() + 1, kPeer, change.atUtc.addSecs(s).toString(Qt::ISODate)));
            }
            // Going on from a day later leaves this change behind, so the next search finds
            // another.
            from = change.atUtc.addDays(1);
        }
        ASSERT_GT(messages.size(), 100);
        const QList<MessageRow> rows = rowsOf(messages);
        for (int i = 0; i < messages.size(); ++i) {
            const QString time = messages[i].time();
            // Three row fields are checked against the helpers that read one time at a time. The
            // day label is compared on every row, so the builder has to fill it also where no
            // separator is shown.
            ASSERT_EQ(rows[i].dayKey, MessageListView::dayKey(time)) << time.toStdString();
            ASSERT_EQ(rows[i].timeText, MessageListView::timeLabel(time)) << time.toStdString();
            ASSERT_EQ(rows[i].dayText, MessageListView::dateLabel(time, kToday)) << time.toStdString();
        }
    }
    // The zone is process-wide, so the tests that run after this one need the old value back.
    qputenv("TZ", zoneBefore);
}

// The limit changes just above 800. At 800 the share still applies and gives 0.82 * 800 = 656,
// which is wider than the fixed 540 that a window of 801 gets.
TEST(MessageListView, KeepsBubblesTo540OnWideWindowsAndTo82PercentOtherwise)
{
    EXPECT_EQ(MessageListView::maxBubbleWidth(1200), 540);
    EXPECT_EQ(MessageListView::maxBubbleWidth(801), 540);
    EXPECT_DOUBLE_EQ(MessageListView::maxBubbleWidth(800), 656);
    EXPECT_DOUBLE_EQ(MessageListView::maxBubbleWidth(400), 328);
}

QStringList labels(const QList<MessageListView::MenuItem> &items)
{
    QStringList out;
    for (const auto &item : items)
        out.append(
            item.action == MessageListView::MenuAction::react ? QStringLiteral("reactions") : item.label);
    return out;
}

TEST(MessageListView, OffersTheMenuItemsThatFitTheMessage)
{
    struct Case
    {
        const char *name;
        ChatMessage message;
        QStringList items;
    };
    const QString reactions = QStringLiteral("reactions"), reply = QStringLiteral("Ответить"),
                  edit = QStringLiteral("Редактировать"), copy = QStringLiteral("Копировать текст"),
                  pin = QStringLiteral("Закрепить сообщение"), unpin = QStringLiteral("Открепить сообщение"),
                  select = QStringLiteral("Выбрать несколько"), remove = QStringLiteral("Удалить сообщение");
    // The order of the items is fixed and each rule only leaves some out. Editing needs the user's
    // own message, and a poll cannot be edited. Pinning and deleting need an id that reads as a
    // server's: the text "7" does, while "x" and the negative id of a local copy do not. Copying
    // needs a text.
    const Case cases[] = {
        { "own", message(5, kMe, {}), { reactions, reply, edit, copy, pin, select, remove } },
        { "other's pinned", message(5, kPeer, {}, { { "is_pinned", true } }),
            { reactions, reply, copy, unpin, select, remove } },
        { "local copy", message(-1700000000000, kMe, {}), { reactions, reply, copy, select } },
        { "own poll", message(5, kMe, {}, { { "message_type", "poll" } }),
            { reactions, reply, copy, pin, select, remove } },
        { "no text", message(5, kPeer, {}, { { "text", QJsonValue() } }),
            { reactions, reply, pin, select, remove } },
        { "id as text", ChatMessage(QJsonObject { { "id", "7" }, { "sender_id", kMe }, { "text", "a" } }),
            { reactions, reply, edit, copy, pin, select, remove } },
        { "unreadable id", ChatMessage(QJsonObject { { "id", "x" }, { "sender_id", kMe }, { "text", "a" } }),
            { reactions, reply, copy, select } },
        // Its text never leaves the reader: no copy, no edit.
        { "own one-time", message(5, kMe, {}, { { "is_one_time", 1 } }),
            { reactions, reply, pin, select, remove } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(labels(MessageListView::menuItems(c.message, kMe)), c.items) << c.name;
    // Deleting comes last and is the entry flagged as destructive.
    EXPECT_TRUE(MessageListView::menuItems(message(5, kMe, {}), kMe).last().destructive);
}

// The ids are given as 4, 3, 1, 2, but the lines follow the visible list, and message 5 stays out
// because it is not selected. A missing sender name becomes "Участник", and a null text leaves its
// line empty after the colon. Line breaks stand only between messages.
TEST(MessageListView, CopiesASelectionInListOrderWithTeasersInPlaceOfOneTimeTexts)
{
    const QList<ChatMessage> visible {
        message(1, kPeer, {}, { { "sender_name", "Bob" }, { "text", "first" } }),
        message(2, kPeer, {}, { { "text", "no name" } }),
        message(3, kMe, {}, { { "sender_name", "Я" }, { "text", QJsonValue() } }),
        message(4, kPeer, {}, { { "sender_name", "Bob" }, { "text", "burn me" }, { "is_one_time", true } }),
        message(5, kPeer, {}, { { "sender_name", "Bob" }, { "text", "unselected" } }),
    };
    EXPECT_EQ(MessageListView::selectionText(visible, { 4, 3, 1, 2 }, kMe),
        QStringLiteral("[Bob]: first\n[Участник]: no name\n[Я]: \n[Bob]: Нажмите, чтобы прочитать"));
}

// The model, mirrored by Qt's model tester, ends each step with the rows
// of the list it was given, without ever resetting.
class MessageListModelTest : public ::testing::Test
{
protected:
    // A failed assertion leaves only this helper, not the test that called it; a caller that must
    // stop has to ask HasFatalFailure() itself.
    void apply(const QList<ChatMessage> &messages)
    {
        model.setMessages(messages, kMe, kToday);
        ASSERT_EQ(model.rowCount(), messages.size());
        for (int i = 0; i < messages.size(); ++i)
            ASSERT_EQ(model.row(i).message, messages[i]) << i;
    }

    // The order of the members matters: the model is constructed with the clock, and the tester
    // and the spies attach to the model. They are built in this order and destroyed in reverse, so
    // each one outlives what uses it.
    FakeClock clock;
    MessageListModel model { clock };
    // In fatal mode an inconsistent signal or index ends the program at the spot where it happens.
    QAbstractItemModelTester tester { &model, QAbstractItemModelTester::FailureReportingMode::Fatal };
    // No test clears this spy, so the first filling of the empty model must also manage without a
    // reset.
    QSignalSpy resets { &model, &QAbstractItemModel::modelReset };
    QSignalSpy inserted { &model, &QAbstractItemModel::rowsInserted };
    QSignalSpy removed { &model, &QAbstractItemModel::rowsRemoved };
    QSignalSpy changed { &model, &QAbstractItemModel::dataChanged };
};

// Both ends are included, and all messages share a sender and a time, so the list is a single run
// on a single day.
QList<ChatMessage> run(qint64 from, qint64 to, qint64 sender = kPeer)
{
    QList<ChatMessage> out;
    for (qint64 id = from; id <= to; ++id)
        out.append(message(id, sender, QStringLiteral("2024-03-09T08:00:00Z")));
    return out;
}

TEST_F(MessageListModelTest, ALiveMessageInsertsOneRowAndUpdatesOnlyTheRowsItsNeighboursDeriveFrom)
{
    apply(run(1, 100));
    inserted.clear();
    changed.clear();
    apply(run(1, 101));
    // The arguments of rowsInserted are the parent, the first row and the last row. Rows 0 to 99
    // exist already, so the new one is row 100.
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 100);
    EXPECT_EQ(inserted[0][2].toInt(), 100);
    // The old newest row is no longer the last of its run.
    ASSERT_EQ(changed.size(), 1);
    // For dataChanged the first two arguments are the corner indexes; both being row 99 means that
    // a single row was updated.
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 99);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 99);
    EXPECT_EQ(resets.size(), 0);
}

TEST_F(MessageListModelTest, AnOlderPageInsertsRowsAboveAndAChangedMessageChangesItsRowOnly)
{
    apply(run(51, 100));
    inserted.clear();
    apply(run(1, 100));
    ASSERT_EQ(inserted.size(), 1);
    // Fifty older messages take rows 0 to 49, reported as one range rather than fifty signals.
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 49);

    // The list is made anew, so the other 99 messages match the model's only by content. They must
    // still raise no change.
    QList<ChatMessage> pinned = run(1, 100);
    pinned[60].json().insert(QStringLiteral("is_pinned"), 1);
    changed.clear();
    apply(pinned);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 60);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 60);

    removed.clear();
    pinned.removeAt(60);
    apply(pinned);
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 60);
    EXPECT_EQ(resets.size(), 0);
}

TEST_F(MessageListModelTest, FollowsAnyChangeOfTheListWithoutAReset)
{
    // Random edits, resorts and repeated ids: whatever comes, the rows
    // end as given and the tester sees consistent signals.
    QRandomGenerator random(20);
    QList<ChatMessage> messages = run(1, 30);
    for (int step = 0; step < 200; ++step) {
        // Each draw removes, inserts, swaps or rewrites a message, or cuts off the front of the
        // list. Inserted ids run from -5 to 59, so they may repeat or be zero. The cut can empty
        // the list; an operation that finds too few messages ends up in the cut as well, which is
        // harmless on an empty list.
        const int op = random.bounded(5);
        if (op == 0 && !messages.isEmpty())
            messages.removeAt(random.bounded(int(messages.size())));
        else if (op == 1)
            messages.insert(random.bounded(int(messages.size()) + 1),
                message(
                    random.bounded(-5, 60), random.bounded(1, 3), QStringLiteral("2024-03-09T08:00:00Z")));
        else if (op == 2 && messages.size() > 1)
            messages.swapItemsAt(random.bounded(int(messages.size())), random.bounded(int(messages.size())));
        else if (op == 3 && !messages.isEmpty())
            messages[random.bounded(int(messages.size()))].json().insert(
                QStringLiteral("text"), QString::number(step));
        else
            messages = messages.mid(random.bounded(int(messages.size()) + 1));
        apply(messages);
        // Without this the loop would go on after a mismatch and bury the first failing step under
        // later ones.
        if (HasFatalFailure())
            return;
    }
    EXPECT_EQ(resets.size(), 0);
}

TEST_F(MessageListModelTest, TheDividerStaysWhereTheUnreadBeganOnceTheyAreReadUntilItsMessageGoes)
{
    // Each pair is an id and its is_read value.
    const auto listOf = [](const QList<std::pair<qint64, int>> &idsAndRead) {
        QList<ChatMessage> out;
        for (const auto &[id, read] : idsAndRead)
            out.append(message(id, kPeer, QStringLiteral("2024-03-09T08:00:00Z"), { { "is_read", read } }));
        return out;
    };
    struct Step
    {
        const char *what;
        QList<std::pair<qint64, int>> messages;
        qint64 dividerAbove; // 0: none
    };
    // The steps share one model, so the order counts. The divider holds at 4 through reading and a
    // newer unread message, and moves up only when an older unread one appears at 1. When message
    // 1 goes, it falls to the oldest message still unread, 6. It stays there once 6 is read and
    // disappears together with it.
    const Step steps[] = {
        { "the unread begin at 4", { { 2, 1 }, { 3, 1 }, { 4, 0 }, { 5, 0 } }, 4 },
        { "read in view", { { 2, 1 }, { 3, 1 }, { 4, 1 }, { 5, 1 } }, 4 },
        { "a newer unread", { { 2, 1 }, { 3, 1 }, { 4, 1 }, { 5, 1 }, { 6, 0 } }, 4 },
        { "an older unread page", { { 1, 0 }, { 2, 1 }, { 3, 1 }, { 4, 1 }, { 5, 1 }, { 6, 0 } }, 1 },
        { "its message deleted", { { 2, 1 }, { 3, 1 }, { 4, 1 }, { 5, 1 }, { 6, 0 } }, 6 },
        { "all read", { { 2, 1 }, { 3, 1 }, { 4, 1 }, { 5, 1 }, { 6, 1 } }, 6 },
        { "6 deleted too", { { 2, 1 }, { 3, 1 }, { 4, 1 }, { 5, 1 } }, 0 },
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        apply(listOf(step.messages));
        const int row = model.unreadRow();
        // A negative row means no divider and is mapped to 0, which no message here has as its id.
        EXPECT_EQ(row < 0 ? 0 : model.row(row).id, step.dividerAbove);
        // Counting the flags checks that the rows agree with unreadRow(): one row carries the
        // divider, or none does.
        int dividers = 0;
        for (const MessageRow &r : model.rows())
            dividers += r.unreadDivider ? 1 : 0;
        EXPECT_EQ(dividers, step.dividerAbove ? 1 : 0);
    }
}

// Zero gives an empty text instead of "0", and the cap starts at 100.
TEST(ScrollDownButtonView, ReadsNinetyNineAndNinetyNinePlus)
{
    EXPECT_EQ(ScrollDownButtonView::badgeText(0), QString());
    EXPECT_EQ(ScrollDownButtonView::badgeText(1), QStringLiteral("1"));
    EXPECT_EQ(ScrollDownButtonView::badgeText(99), QStringLiteral("99"));
    EXPECT_EQ(ScrollDownButtonView::badgeText(100), QStringLiteral("99+"));
}

TEST(PinnedMessageBarView, StepsRoundThePinnedMessagesAndStaysInRangeWhenTheyShrink)
{
    const QList<ChatMessage> all {
        message(1, kPeer, {}, { { "is_pinned", 1 }, { "text", "one" } }),
        message(2, kPeer, {}, { { "text", "not pinned" } }),
        message(3, kPeer, {}, { { "is_pinned", true }, { "text", "three" } }),
        message(4, kPeer, {}, { { "is_pinned", 1 }, { "text", "four" }, { "is_one_time", 1 } }),
    };
    PinnedMessageBarView bar;
    // Messages 1, 3 and 4 are pinned, which makes three entries with the first one current.
    bar.setPinned(PinnedMessageBarView::pinnedMessages(all));
    ASSERT_EQ(bar.count(), 3);
    EXPECT_EQ(bar.title(QStringLiteral("Закреплено")), QStringLiteral("Закреплено (1/3)"));
    EXPECT_EQ(bar.currentText(), QStringLiteral("one"));
    // Stepping back from index 0 wraps to the last entry, and stepping on from there wraps to 0
    // again.
    bar.previous();
    EXPECT_EQ(bar.currentIndex(), 2);
    // A one-time message shows its teaser, never its text.
    EXPECT_EQ(bar.currentText(), QStringLiteral("Нажмите, чтобы прочитать"));
    bar.next();
    EXPECT_EQ(bar.currentIndex(), 0);
    bar.previous();
    // The bar stands at index 2 when only messages 1 and 3 remain pinned, so the index is pulled
    // back to 1, the new last entry, and the title reads 2/2.
    bar.setPinned(PinnedMessageBarView::pinnedMessages(all.mid(0, 3)));
    EXPECT_EQ(bar.currentIndex(), 1);
    EXPECT_EQ(bar.title(QStringLiteral("P")), QStringLiteral("P (2/2)"));
    // With nothing pinned the index returns to 0 and the text is empty, so asking for the current
    // entry stays valid.
    bar.setPinned({});
    EXPECT_EQ(bar.currentIndex(), 0);
    EXPECT_EQ(bar.currentText(), QString());
}

} // namespace
