// The home's list models: how one list becomes the next, and the rows they
// hold against the local test server.
#include "home/chat_list_model.h"
#include "home/group_list_model.h"
#include "home/users_list_screen_view.h"
#include "server/test_groups.h"
#include "server/test_messages.h"
#include "support/test_client.h"

#include <QSignalSpy>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// The rows as a view sees them after the diff's steps.
QList<qint64> applied(QList<qint64> rows, const QList<qint64> &after, const TileListModel::Diff &d)
{
    // Removals are applied before insertions. Each position counts in the list as the earlier
    // steps left it, because nothing here corrects for rows already removed. Going from {1, 2, 3,
    // 4} to {3, 1, 2, 4}, a removal (2, 1) leaves {1, 2, 4}.
    for (const auto &[first, count] : d.removals)
        rows.remove(first, count);
    // One index serves both lists: the new rows are read from `after` at the place where they are
    // inserted. This works when insertions run from front to back, so that the rows before `first`
    // are final already. In the same example the insertion (0, 1) takes the 3 from the front of
    // `after` and gives {3, 1, 2, 4}.
    for (const auto &[first, count] : d.insertions)
        rows = rows.first(first) + after.mid(first, count) + rows.sliced(first);
    return rows;
}

// Checks how many steps a change takes and then replays them, because the right number of steps
// could still lead to the wrong rows.
TEST(TileListModelTest, ListsChangeByRemovalsAndInsertsUnlessMostRowsMoved)
{
    struct Case
    {
        const char *name;
        QList<qint64> before;
        QList<qint64> after;
        bool reset;
        // These count ranges and not rows: dropping 2 and 3 from {1, 2, 3, 4} is a single removal
        // with a count of 2.
        int removals;
        int insertions;
    };
    // The last two rows fall back on a reset and then expect no steps at all. Turning six ids
    // round would leave just one of them in place, and with a repeated id it is no longer clear
    // which row is which.
    const Case cases[] = {
        { "the same list needs nothing", { 1, 2, 3 }, { 1, 2, 3 }, false, 0, 0 },
        { "a chat moving to the top is one removal and one insert", { 1, 2, 3, 4 }, { 3, 1, 2, 4 }, false, 1,
            1 },
        { "a new chat on top is one insert", { 1, 2, 3 }, { 9, 1, 2, 3 }, false, 0, 1 },
        { "two chats gone in a block are one removal", { 1, 2, 3, 4 }, { 1, 4 }, false, 1, 0 },
        { "one replaced by another", { 1, 2, 3 }, { 1, 7, 3 }, false, 1, 1 },
        { "the first fill is one insert", {}, { 1, 2, 3 }, false, 0, 1 },
        { "emptied is one removal", { 1, 2, 3 }, {}, false, 1, 0 },
        { "the whole order turned round resets", { 1, 2, 3, 4, 5, 6 }, { 6, 5, 4, 3, 2, 1 }, true, 0, 0 },
        { "repeated ids reset", { 1, 2 }, { 1, 1, 2 }, true, 0, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TileListModel::Diff d = TileListModel::diff(c.before, c.after);
        EXPECT_EQ(d.reset, c.reset);
        EXPECT_EQ(d.removals.size(), c.removals);
        EXPECT_EQ(d.insertions.size(), c.insertions);
        // A reset carries no steps to replay; the view is expected to read all rows again.
        if (!d.reset) {
            // Qt 6.4 compares two empty lists through a null pointer.
            const QList<qint64> rows = applied(c.before, c.after, d);
            EXPECT_TRUE(std::equal(rows.begin(), rows.end(), c.after.begin(), c.after.end()));
        }
    }
}

// The view belongs to alice, and the two others exist so that her list has people in it. The
// models in the tests are built on this view and are local to each test, so they are gone before
// TearDown destroys it.
class TileListModelServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.start();
        alice = std::make_unique<TestClient>(server, QStringLiteral("alice"), false);
        bob = std::make_unique<TestClient>(server, QStringLiteral("bob"), false);
        carol = std::make_unique<TestClient>(server, QStringLiteral("carol"), false);
        view = std::make_unique<UsersListScreenView>(
            *alice->context, alice->id(), QStringLiteral("alice"), std::nullopt);
    }

    // The view was built on alice's context, so it goes before she does.
    void TearDown() override
    {
        view.reset();
        carol.reset();
        bob.reset();
        alice.reset();
    }

    // The first call goes through init() and waits for the view to report the end of its load;
    // later calls run loadData() directly to its end. Tests can therefore call load() again after
    // each change on the server without initialising the view twice.
    void load()
    {
        QSignalSpy ended(view.get(), &UsersListScreenView::loadEnded);
        if (!initialised) {
            initialised = true;
            view->init();
        } else {
            runTask(view->loadData());
            return;
        }
        // The wait counts a signal that arrives after it has begun, so it relies on init()
        // returning before its load has ended. On a timeout the ASSERT leaves this helper and the
        // test goes on.
        ASSERT_TRUE(ended.wait(10000));
    }

    // Puts an unread one-to-one message to alice straight into the server's store, without going
    // through the sender's client. The tests call load() afterwards to bring it into the view.
    void send(const TestClient &from, const QString &text)
    {
        TestMessages::of(server).add(QJsonObject { { QStringLiteral("sender_id"), from.id() },
            { QStringLiteral("receiver_id"), alice->id() }, { QStringLiteral("group_id"), QJsonValue::Null },
            { QStringLiteral("text"), text }, { QStringLiteral("is_read"), 0 } });
    }

    TestServer server;
    std::unique_ptr<TestClient> alice;
    std::unique_ptr<TestClient> bob;
    std::unique_ptr<TestClient> carol;
    std::unique_ptr<UsersListScreenView> view;
    bool initialised = false;
};

// Follows one model through a selection, two pins, an empty reload, a change in place and a move.
// The spies must never see a reset, since that would make the list lose more than the rows that
// changed.
TEST_F(TileListModelServerTest, TheChatsRowsFollowTheViewByInsertsRemovalsAndChanges)
{
    send(*bob, QStringLiteral("hello"));
    load();
    ChatListModel model(*view, QStringLiteral("Избранное"));
    // The rows are the saved messages, bob and carol. Carol has a row although she has not written
    // anything.
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.values(0).name, QStringLiteral("Избранное"));
    EXPECT_TRUE(model.values(0).savedMessages);
    // Looked up by id, since the order of bob and carol is not fixed before the pins. Anything
    // from 1 up also proves that he was found and stands below the saved messages.
    const int bobRow = model.rowOfId(bob->id());
    ASSERT_GE(bobRow, 1);
    EXPECT_EQ(model.values(bobRow).preview, QStringLiteral("hello"));
    EXPECT_EQ(model.values(bobRow).unreadCount, 1);
    EXPECT_EQ(
        model.data(model.index(bobRow), Qt::AccessibleTextRole).toString(), QStringLiteral("Чат с bob"));

    // The spies are attached after the first fill, so they record later changes and not the model
    // being built.
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // A pin moves the row under saved messages: one removal, one insert.
    const int carolRow = model.rowOfId(carol->id());
    model.setSelectedId(carol->id());
    // Nothing was selected before, so one row changes. With an earlier selection its old row would
    // have to be repainted too.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), carolRow);
    EXPECT_TRUE(model.values(carolRow).marks.selected);
    changed.clear();
    view->togglePinned(model.entry(model.rowOfId(bob->id())));
    // carolRow was read before bob was pinned, so using it again relies on that pin having left
    // her row where it was.
    view->togglePinned(model.entry(carolRow));
    EXPECT_EQ(model.ids(), (QList<qint64> { alice->id(), bob->id(), carol->id() }));
    EXPECT_TRUE(model.values(1).marks.pinned);
    EXPECT_EQ(reset.size(), 0);

    // A reload that brings nothing new changes no row.
    removed.clear();
    inserted.clear();
    changed.clear();
    load();
    // The sizes cannot be negative, so a sum of zero means that none of the four signals came.
    EXPECT_EQ(removed.size() + inserted.size() + changed.size() + reset.size(), 0);

    // A sealed message and a mute: bob's row changes in place.
    removed.clear();
    inserted.clear();
    changed.clear();
    // The prefix marks the text as sealed, so the row shows a placeholder instead of the raw text.
    // It is bob's second unread message, which takes the count from 1 to 2.
    send(*bob, QStringLiteral("E2E:c2VhbGVk"));
    // Mutes are read from the preferences, where a user is stored as "user_" with the id and a
    // group as "group_" with the id. The prefix keeps a user and a group with the same number
    // apart.
    alice->context->preferences().setStringList(
        QStringLiteral("muted_chats_list_v1"), { QStringLiteral("user_") + QString::number(bob->id()) });
    load();
    EXPECT_EQ(model.ids(), (QList<qint64> { alice->id(), bob->id(), carol->id() }));
    // Bob published a key: his row's own lock stands before the placeholder.
    EXPECT_TRUE(model.values(1).lock);
    EXPECT_EQ(model.values(1).preview, QStringLiteral("[Зашифрованное сообщение]"));
    EXPECT_EQ(model.values(1).unreadCount, 2);
    EXPECT_TRUE(model.values(1).marks.muted);
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(removed.size(), 0);
    EXPECT_EQ(inserted.size(), 0);
    bool bobChanged = false;
    // A dataChanged signal covers a range and there may be several, so each one is tested for
    // containing row 1, which must occur, and row 0, which must not. Carol's row is left open.
    for (const QList<QVariant> &signal : changed) {
        const int first = signal.at(0).value<QModelIndex>().row();
        const int last = signal.at(1).value<QModelIndex>().row();
        bobChanged = bobChanged || (first <= 1 && 1 <= last);
        EXPECT_FALSE(first <= 0 && 0 <= last) << "the saved messages row did not change";
    }
    EXPECT_TRUE(bobChanged);

    // Carol's newer message puts her first among the pinned chats: a move.
    send(*carol, QStringLiteral("newer"));
    load();
    // Among pinned chats the newest message decides, not the order of pinning; the saved messages
    // stay on top.
    EXPECT_EQ(model.ids(), (QList<qint64> { alice->id(), carol->id(), bob->id() }));
    EXPECT_EQ(model.values(1).preview, QStringLiteral("newer"));
    // These two spies were not cleared after the previous step, but both were checked to be empty
    // there, so the single removal and insertion belong to this move.
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(reset.size(), 0);
}

// The first group is there before the model is built, and the second arrives through a reload, so
// both the initial fill and the update are covered.
TEST_F(TileListModelServerTest, TheGroupRowsKeepTheServersOrderWithTheirMarks)
{
    TestGroups &groups = TestGroups::of(server);
    const qint64 team = groups.create(bob->id(), QStringLiteral("Team"), { alice->id() });
    alice->context->preferences().setStringList(
        QStringLiteral("muted_chats_list_v1"), { QStringLiteral("group_") + QString::number(team) });
    load();
    GroupListModel model(*view, QStringLiteral("Групповой чат"));
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.values(0).id, team);
    EXPECT_EQ(model.values(0).name, QStringLiteral("Team"));
    EXPECT_TRUE(model.values(0).marks.muted);
    EXPECT_EQ(model.data(model.index(0), Qt::AccessibleTextRole).toString(), QStringLiteral("Группа Team"));
    EXPECT_EQ(model.data(model.index(0), TileListModel::IdRole).toLongLong(), team);

    const qint64 second = groups.create(carol->id(), QStringLiteral("Second"), { alice->id() });
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    load();
    // The expected order is read from the view's own list of groups, so the test holds whichever
    // way the server sorts them. It requires the model to keep that order and to take in the new
    // group without a reset.
    QList<qint64> serverOrder;
    for (const QJsonValue &g : view->groups())
        serverOrder.append(g.toObject().value(QLatin1String("id")).toInteger());
    EXPECT_EQ(model.ids(), serverOrder);
    EXPECT_TRUE(model.ids().contains(second));
    EXPECT_EQ(reset.size(), 0);
}

} // namespace
