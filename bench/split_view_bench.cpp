// A switch between two chats in the home's split view, against opening the
// same chat as a page in the narrow layout and against a bare reload of that
// chat's state holder, all in one run on the in-process local test server.
//
// Alice has 200 one-to-one chats of 100 sealed messages each (both sides
// write; every text is sealed as the client seals it, so every load opens
// them). Two windows of hers, offscreen, each with its own home: one at
// 1280 x 720 (the split view), one at 800 x 720 (the narrow layout). Each
// round, in an order that turns from round to round:
//   - switch: a real click on the other of the list's two top rows in the
//     split view, to the end of the first paint of the pane's message list
//     that shows that chat's newest message, opened;
//   - page: a real click on the same row in the narrow window, to the same
//     paint in the page it opens (the page is closed again after);
//   - reload: a ChatProvider of that chat made alone, to its list holding
//     the newest message opened; what the tab holder itself has to do for a
//     switch, with no screen.
// Every figure is the median of its rounds. Target: the switch within 1.2
// times the sum of the page and the reload.
//
//   split_view_bench [rounds]   (20 by default: 20 clicks, alternating)
#include "bench/bench_stats.h"
#include "conversation/chat_provider.h"
#include "conversation/message_list_model.h"
#include "conversation/ui/chat_screen.h"
#include "conversation/ui/conversation_screens.h"
#include "conversation/ui/message_list.h"
#include "conversation/ui/message_list_rows.h"
#include "core/app/screen_registry.h"
#include "core/ui/navigation/core_screens.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/page_transition.h"
#include "core/ui/shell/main_window.h"
#include "groups/ui/groups_screens.h"
#include "home/chat_list_model.h"
#include "home/ui/desktop_split_view.h"
#include "home/ui/home_screens.h"
#include "home/ui/users_list_screen.h"
#include "home/users_list_screen_view.h"
#include "platform/secure_store.h"
#include "security/e2ee_manager.h"
#include "server/test_messages.h"
#include "support/default_theme.h"
#include "support/test_client.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QListView>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kChats = 200;
constexpr int kMessagesPerChat = 100;
constexpr int kGiveUpMs = 60000;

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

bool turnUntil(const std::function<bool()> &done)
{
    return QTest::qWaitFor(done, kGiveUpMs);
}

// Lets whatever a step set off (transitions, the lists' reloads) end before
// the next one is timed.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

QString plainText(int chat, int n)
{
    return QStringLiteral("Сообщение %1 в чате %2: достаточно слов, чтобы занять строку-другую в пузыре.")
        .arg(n)
        .arg(chat);
}

// Watches every paint in the program, once armed, for the end of the first
// paint of a message list that shows the newest message of the chat asked
// for, opened.
class PaintWatch : public QObject
{
public:
    // The list to look at (null while there is none yet) and the text the
    // newest message must show.
    void arm(std::function<ChatScreen *()> screen, QString newest)
    {
        m_screen = std::move(screen);
        m_newest = std::move(newest);
        m_painted = -1;
        m_seen = false;
        m_clock.start();
    }

    void disarm() { m_screen = nullptr; }
    double painted() const { return m_painted; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !m_screen || m_seen)
            return false;
        ChatScreen *screen = m_screen();
        if (!screen || watched != screen->messageList().rows().viewport() || !newestShown(*screen))
            return false;
        m_seen = true;
        // The list paints after this filter: its end is the next turn of the
        // event loop.
        QMetaObject::invokeMethod(
            this, [this] { m_painted = double(m_clock.nsecsElapsed()) / 1e6; }, Qt::QueuedConnection);
        return false;
    }

private:
    bool newestShown(ChatScreen &screen) const
    {
        MessageList &list = screen.messageList();
        const QList<ChatMessage> &messages = screen.chat().messageList();
        if (messages.isEmpty() || messages.last().text() != m_newest)
            return false;
        const QAbstractItemModel &model = list.model();
        if (model.rowCount() == 0)
            return false;
        const QRect rect = list.rows().visualRect(model.index(model.rowCount() - 1, 0));
        return rect.isValid() && rect.intersects(list.rows().viewport()->rect());
    }

    std::function<ChatScreen *()> m_screen;
    QString m_newest;
    QElapsedTimer m_clock;
    double m_painted = -1;
    bool m_seen = false;
};

// Fills the server: kChats peers with published keys, each chat with
// kMessagesPerChat sealed texts, the last chat written to last. Answers the
// peers, oldest chat first.
QList<qint64> fillServer(TestServer &server, TestClient &alice)
{
    TestMessages &messages = TestMessages::of(server);
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-qint64(kChats) * kMessagesPerChat * 60);
    QList<qint64> peers;
    for (int chat = 0; chat < kChats; ++chat) {
        const TestServer::CreatedUser peer
            = server.createUser(QStringLiteral("peer%1").arg(chat, 3, 10, QChar('0')));
        MemorySecureStore keys;
        E2eeManager sealer(keys);
        const QByteArray peerKey = runTask(sealer.generateAndStoreKeyPair());
        server.accounts().find(peer.id)->profile.insert(
            QStringLiteral("public_key"), QString::fromLatin1(peerKey.toBase64()));
        for (int n = 0; n < kMessagesPerChat; ++n) {
            const bool mine = (n / 3) % 2 == 0;
            const QString sealed = mine ? runTask(alice.e2ee().encryptForPeer(plainText(chat, n), peerKey))
                                        : runTask(sealer.encryptForPeer(plainText(chat, n), alice.publicKey));
            messages.add(QJsonObject {
                { "sender_id", mine ? alice.id() : peer.id },
                { "receiver_id", mine ? peer.id : alice.id() },
                { "sender_name", mine ? alice.user.username : peer.username },
                { "group_id", QJsonValue(QJsonValue::Null) },
                { "text", sealed },
                { "message_type", "text" },
                { "status", "sent" },
                { "is_read", 1 },
                { "time",
                    start.addSecs((qint64(chat) * kMessagesPerChat + n) * 60).toString(Qt::ISODateWithMs) },
            });
        }
        peers.append(peer.id);
    }
    return peers;
}

struct Home
{
    MainWindow window;
    UsersListScreen *screen = nullptr;
};

bool openHome(Home &home, TestClient &alice, int width)
{
    home.window.resize(width, 720);
    home.window.show();
    if (!QTest::qWaitForWindowExposed(&home.window))
        return false;
    home.screen = new UsersListScreen(*alice.context, alice.id(), alice.user.username, std::nullopt);
    home.window.navigator()->pushAndRemoveAll(home.screen, PageTransition::none());
    const bool listed = turnUntil([&] {
        return !home.screen->view().isLoading() && home.screen->chatsModel().rowCount() >= kChats
            && home.screen->isSplit() == (width > 800);
    });
    if (!listed)
        std::fprintf(stderr, "the home at %d wide lists %d chats (loading: %d, split: %d)\n", width,
            home.screen->chatsModel().rowCount(), int(home.screen->view().isLoading()),
            int(home.screen->isSplit()));
    return listed;
}

// A real click on the chat's row, which must be in sight.
bool clickRow(UsersListScreen &home, qint64 peer)
{
    QListView *list = home.chatsPage()->list();
    const int row = home.chatsModel().rowOfId(peer);
    if (row < 0)
        return false;
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    if (!rect.intersects(list->viewport()->rect()))
        return false;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center() - QPoint(rect.width() / 4, 0));
    return true;
}

ChatScreen *paneChatOf(UsersListScreen &home, qint64 peer)
{
    auto *chat = qobject_cast<ChatScreen *>(home.splitView()->paneChat());
    return chat && chat->chat().peerId() == peer ? chat : nullptr;
}

ChatScreen *pageOf(MainWindow &window, qint64 peer)
{
    auto *chat = qobject_cast<ChatScreen *>(window.navigator()->top());
    return chat && chat->chat().peerId() == peer ? chat : nullptr;
}

// From a step's start: the newest message shown (painted, for a screen;
// opened in the list, for the state holder alone), and its reload through
// (history in from the server, live events subscribed).
struct Timing
{
    double newest = -1;
    double through = -1;
    bool ok() const { return newest >= 0 && through >= 0; }
};

// Clicks the row and times the paint; returns after the opened screen's
// reload is through as well, so that none of it runs into the next step.
Timing timeOpen(UsersListScreen &home, qint64 peer, PaintWatch &watch, const QString &newest,
    const std::function<ChatScreen *()> &screen)
{
    Timing out;
    QElapsedTimer timer;
    timer.start();
    watch.arm(screen, newest);
    if (!clickRow(home, peer))
        return {};
    // The screen is made by the click itself; its reload needs the server.
    ChatScreen *chat = screen();
    if (!chat)
        return {};
    QObject::connect(&chat->chat(), &ChatProvider::reloadFinished, chat, [&] {
        if (out.through < 0)
            out.through = msSince(timer);
    });
    if (!turnUntil([&] { return watch.painted() >= 0; }))
        return {};
    out.newest = watch.painted();
    watch.disarm();
    return turnUntil([&] { return out.through >= 0; }) ? out : Timing {};
}

Timing timeSwitch(Home &split, PaintWatch &watch, qint64 peer, const QString &newest)
{
    UsersListScreen &home = *split.screen;
    return timeOpen(home, peer, watch, newest, [&home, peer] { return paneChatOf(home, peer); });
}

Timing timePage(Home &narrow, PaintWatch &watch, qint64 peer, const QString &newest)
{
    MainWindow &window = narrow.window;
    const Timing out
        = timeOpen(*narrow.screen, peer, watch, newest, [&window, peer] { return pageOf(window, peer); });
    if (!out.ok())
        return {};
    QPointer<QWidget> page = window.navigator()->top();
    window.navigator()->pop();
    if (!turnUntil([&] { return page.isNull() && window.navigator()->top() == narrow.screen; }))
        return {};
    // The home asks for its lists again once the page is closed.
    settle(400);
    if (!turnUntil([&] { return !narrow.screen->view().isLoading(); }))
        return {};
    return out;
}

Timing timeReload(TestClient &alice, qint64 peer, const QString &newest)
{
    Timing out;
    QElapsedTimer timer;
    timer.start();
    ChatProvider chat(*alice.context, false, alice.id(), peer);
    QObject::connect(&chat, &ChatProvider::reloadFinished, &chat, [&] {
        if (out.through < 0)
            out.through = msSince(timer);
    });
    const auto hasNewest = [&] {
        const QList<ChatMessage> &messages = chat.messageList();
        return !messages.isEmpty() && messages.last().text() == newest;
    };
    if (hasNewest())
        out.newest = msSince(timer);
    if (!turnUntil([&] {
            if (out.newest < 0 && hasNewest())
                out.newest = msSince(timer);
            return out.ok();
        }))
        return {};
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;

    applyDefaultTheme();
    TestServer server;
    server.start();
    TestClient alice(server, QStringLiteral("alice"));
    registerCoreScreens(alice.context->screens());
    registerHomeScreens(alice.context->screens());
    registerConversationScreens(alice.context->screens());
    registerGroupsScreens(alice.context->screens());
    QElapsedTimer filling;
    filling.start();
    const QList<qint64> peers = fillServer(server, alice);
    const double fillMs = msSince(filling);
    if (!alice.connect()) {
        std::fprintf(stderr, "alice's channel did not connect\n");
        return 1;
    }

    Home split, narrow;
    if (!openHome(split, alice, 1280) || !openHome(narrow, alice, 800)) {
        std::fprintf(stderr, "a home did not list the %d chats\n", kChats);
        return 1;
    }
    // The two top rows: the chats written to last.
    const qint64 rowPeers[2] = { peers.at(kChats - 1), peers.at(kChats - 2) };
    const QString newest[2]
        = { plainText(kChats - 1, kMessagesPerChat - 1), plainText(kChats - 2, kMessagesPerChat - 1) };

    PaintWatch watch;
    application.installEventFilter(&watch);
    // Once each, untimed: the first open of a chat fetches what later ones
    // find in the box and the caches.
    for (int i = 0; i < 2; ++i) {
        if (!timeSwitch(split, watch, rowPeers[i], newest[i]).ok()
            || !timePage(narrow, watch, rowPeers[i], newest[i]).ok()
            || !timeReload(alice, rowPeers[i], newest[i]).ok()) {
            std::fprintf(stderr, "a first open of chat %d failed\n", i);
            return 1;
        }
    }

    // newest shown, reload through
    std::vector<double> switches[2], pages[2], reloads[2];
    for (int round = 0; round < rounds; ++round) {
        // The split view shows the second row's chat after the warm-up, so
        // the first click goes to the first row: every click switches.
        const int which = round % 2;
        const qint64 peer = rowPeers[which];
        for (int step = 0; step < 3; ++step) {
            Timing timing;
            std::vector<double> *into = nullptr;
            switch ((round + step) % 3) {
            case 0:
                timing = timeSwitch(split, watch, peer, newest[which]);
                into = switches;
                break;
            case 1:
                timing = timePage(narrow, watch, peer, newest[which]);
                into = pages;
                break;
            default:
                timing = timeReload(alice, peer, newest[which]);
                into = reloads;
                break;
            }
            if (!timing.ok()) {
                std::fprintf(stderr, "round %d, step %d did not show the chat\n", round, step);
                return 1;
            }
            into[0].push_back(timing.newest);
            into[1].push_back(timing.through);
        }
        settle(50);
    }
    application.removeEventFilter(&watch);

    using benchstats::median;
    using benchstats::percentile;
    const double switchMs = median(switches[0]), pageMs = median(pages[0]), reloadMs = median(reloads[0]);
    const double ratio = switchMs / std::max(pageMs + reloadMs, 0.001);
    std::printf(
        "split view switch: %d chats of %d sealed messages on the local test server (filled in %.0f ms), "
        "%d alternating clicks, rounds interleaved, offscreen\n",
        kChats, kMessagesPerChat, fillMs, rounds);
    std::printf("%-52s %10s %10s %14s %10s\n", "", "newest", "p90", "reload through", "p90");
    const auto line = [](const char *name, const std::vector<double> *values) {
        std::printf("%-52s %10.1f %10.1f %14.1f %10.1f\n", name, median(values[0]),
            percentile(values[0], 0.9), median(values[1]), percentile(values[1], 0.9));
    };
    line("switch: click in the split view (ms)", switches);
    line("page: click in the narrow layout (ms)", pages);
    line("reload: the chat's state holder alone (ms)", reloads);
    std::printf("newest shown: switch / (page + reload) = %.2f, target at most 1.20: %s\n", ratio,
        ratio <= 1.2 ? "met" : "NOT met");
    std::printf("newest shown: switch / page alone = %.2f (printed)\n", switchMs / std::max(pageMs, 0.001));
    std::fflush(stdout);
    split.window.close();
    narrow.window.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
