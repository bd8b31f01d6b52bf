// The home list under a burst of live frames: 5,000 one-to-one chats and 500
// groups on the in-process test server, the home's state with both list
// models and the chats list painted offscreen, and 200 "message" frames sent at once while a new message
// waits on the server. Reloads fold: the load running when the burst comes plus one more should take the list
// to its final state, so the target is the time from the last frame to the final list within 2.5 times one
// load alone.
//
//   home_list_bench [chats] [groups] [frames]

#include "core/net/frame_router.h"
#include "home/chat_list_model.h"
#include "home/group_list_model.h"
#include "home/ui/hover_chat_tile.h"
#include "home/users_list_screen_view.h"
#include "server/test_groups.h"
#include "server/test_messages.h"
#include "support/test_client.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

QJsonObject directMessage(qint64 from, qint64 to, const QString &text)
{
    return QJsonObject { { QStringLiteral("sender_id"), from }, { QStringLiteral("receiver_id"), to },
        { QStringLiteral("group_id"), QJsonValue::Null }, { QStringLiteral("text"), text },
        { QStringLiteral("is_read"), 0 } };
}

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int chatCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
    const int groupCount = argc > 2 ? std::max(0, std::atoi(argv[2])) : 500;
    const int frameCount = argc > 3 ? std::max(1, std::atoi(argv[3])) : 200;

    TestServer server;
    server.start();
    TestClient alice(server, QStringLiteral("alice"), false);
    TestMessages &messages = TestMessages::of(server);
    QList<qint64> others;
    for (int i = 0; i < chatCount; ++i) {
        const qint64 id = server.createUser(QStringLiteral("user%1").arg(i)).id;
        others.append(id);
        messages.add(directMessage(id, alice.id(), QStringLiteral("Message %1 to alice").arg(i)));
    }
    TestGroups &groups = TestGroups::of(server);
    for (int i = 0; i < groupCount; ++i) {
        const qint64 group
            = groups.create(others.at(i % others.size()), QStringLiteral("Group %1").arg(i), { alice.id() });
        QJsonObject message = directMessage(others.at(i % others.size()), 0, QStringLiteral("Hello group"));
        message.insert(QStringLiteral("receiver_id"), QJsonValue::Null);
        message.insert(QStringLiteral("group_id"), group);
        message.insert(QStringLiteral("sender_name"), QStringLiteral("user%1").arg(i % others.size()));
        messages.add(message);
    }
    if (!alice.connect()) {
        std::fprintf(stderr, "the socket did not connect\n");
        return 1;
    }

    UsersListScreenView view(*alice.context, alice.id(), QStringLiteral("alice"), std::nullopt);
    ChatListModel chats(view, QStringLiteral("Избранное"));
    GroupListModel groupRows(view, QStringLiteral("Групповой чат"));
    // The chats page's list on screen (offscreen): the final list is the
    // painted one.
    QListView list;
    list.setModel(&chats);
    HoverChatTile tiles(*alice.context, list);
    tiles.setAnimationsEnabled(false);
    list.setItemDelegate(&tiles);
    list.resize(420, 800);
    list.show();
    const auto paint = [&] {
        list.doItemsLayout();
        list.viewport()->repaint();
    };
    {
        QSignalSpy ended(&view, &UsersListScreenView::loadEnded);
        view.init();
        if (!ended.wait(120000) || view.hasError()) {
            std::fprintf(stderr, "the first load failed\n");
            return 1;
        }
    }
    if (chats.rowCount() != chatCount + 1 || groupRows.rowCount() != groupCount) {
        std::fprintf(
            stderr, "the lists hold %d chats and %d groups\n", chats.rowCount() - 1, groupRows.rowCount());
        return 1;
    }

    // One load alone (the four requests, the local lists and both models):
    // the median of a few.
    QList<qint64> alone;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        runTask(view.loadData());
        paint();
        alone.append(timer.nsecsElapsed());
    }
    std::sort(alone.begin(), alone.end());
    const qint64 oneLoad = alone.at(alone.size() / 2);

    // The models' share of a load: every value worked out again from the
    // same lists (a change of the selected row does that), no row moving.
    QList<qint64> refreshes;
    for (int round = 0; round < 5; ++round) {
        const std::optional<qint64> selected
            = round % 2 ? std::nullopt : std::optional<qint64>(others.first());
        QElapsedTimer timer;
        timer.start();
        chats.setSelectedId(selected);
        groupRows.setSelectedId(selected);
        refreshes.append(timer.nsecsElapsed());
    }
    std::sort(refreshes.begin(), refreshes.end());
    const qint64 oneRefresh = refreshes.at(refreshes.size() / 2);

    // The burst: a message from a chat far down the list waits on the
    // server; then the frames, all at once.
    const qint64 mover = others.at(others.size() / 2);
    messages.add(directMessage(mover, alice.id(), QStringLiteral("The newest message")));
    int framesSeen = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 lastFrameAt = -1;
    QObject watcher;
    alice.context->socket().frames().subscribe(&watcher).onPlain(
        QLatin1StringView("message"), [&](const QJsonObject &) {
            if (++framesSeen == frameCount)
                lastFrameAt = clock.nsecsElapsed();
        });
    const int loadsBefore = view.loadsStarted();
    const int resetsBefore = chats.resets();
    for (int i = 0; i < frameCount; ++i)
        server.sendToUser(alice.id(), QJsonObject { { QStringLiteral("type"), QStringLiteral("message") } });

    // Final: every frame came, no load runs, and the list shows the message.
    const auto isFinal = [&] {
        return lastFrameAt >= 0 && !view.isLoading() && chats.rowCount() > 1 && chats.values(1).id == mover;
    };
    qint64 finalAt = -1;
    QTimer poll;
    QEventLoop loop;
    const auto check = [&] {
        if (finalAt < 0 && isFinal()) {
            paint();
            finalAt = clock.nsecsElapsed();
            loop.quit();
        }
    };
    QObject::connect(&view, &UsersListScreenView::changed, &loop, check, Qt::QueuedConnection);
    QObject::connect(&poll, &QTimer::timeout, &loop, check);
    poll.start(1);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    if (finalAt < 0) {
        std::fprintf(stderr, "the list did not settle (%d of %d frames seen)\n", framesSeen, frameCount);
        return 1;
    }
    const int loadsStarted = view.loadsStarted() - loadsBefore;
    const qint64 settle = finalAt - lastFrameAt;
    const double ratio = double(settle) / double(oneLoad);

    std::printf("home list: %d chats, %d groups, a burst of %d \"message\" frames\n", chatCount, groupCount,
        frameCount);
    std::printf("loads started by the burst:        %d\n", loadsStarted);
    std::printf("one load alone (median of 5):      %.1f ms\n", ms(oneLoad));
    std::printf("  of which both models' refresh:   %.1f ms\n", ms(oneRefresh));
    std::printf("last frame to the final list:      %.1f ms\n", ms(settle));
    std::printf("ratio:                             %.2f (target at most 2.50): %s\n", ratio,
        ratio <= 2.5 ? "met" : "missed");
    std::printf("chat list resets during the burst: %d\n", chats.resets() - resetsBefore);
    return 0;
}
