// A typed message from Enter to the peer's screen: two clients at their chat
// windows (offscreen) on the in-process local test server over loopback,
// with real key presses. Alice keeps her preferences in a file, as the
// client does, so that what a send writes there costs what it costs.
//
// Measured for each send: Enter to the post's arrival at the server, Enter
// to the row in bob's list, and Enter to the end of the first paint of bob's
// list that shows it. The floor is the server's own round trip for one post
// (a plain post of alice's API client, to a third user so that bob's list
// stays still). Target: the median of Enter → painted at most twice the
// floor plus one frame (16.7 ms).
//
// Usage: send_bench [sends] [rounds]                 this build alone
//        send_bench --compare OTHER [sends] [rounds]  this build and another
//                                                     build of it, rounds
//                                                     interleaved
//        send_bench --only [sends]                    one round, raw figures
#include "conversation/chat_provider.h"
#include "conversation/message_list_model.h"
#include "conversation/ui/chat_screen.h"
#include "conversation/ui/conversation_screens.h"
#include "conversation/ui/message_list.h"
#include "conversation/ui/message_list_rows.h"
#include "core/app/app_settings_provider.h"
#include "core/app/core_routes.h"
#include "core/app/screen_registry.h"
#include "core/net/send_message_request.h"
#include "core/ui/navigation/core_screens.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/page_transition.h"
#include "core/ui/shell/main_window.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/rich_text_editor.h"
#include "richtext/rich_text_controller.h"
#include "conversation/ui/composer/message_composer.h"
#include "server/test_messages.h"
#include "support/test_client.h"

#include "bench/bench_stats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;
constexpr int kGiveUpMs = 15000;

using benchstats::percentile;

ChatScreen *chatScreenOf(MainWindow &window)
{
    return qobject_cast<ChatScreen *>(window.navigator()->top());
}

// Notes, from the moment it is armed, when the post reaches the server, when
// bob's list gets a row and when a paint of bob's list that shows its newest
// row has ended.
class SendWatch : public QObject
{
public:
    SendWatch(TestServer &server, MessageList &peerList)
        : m_list(peerList)
    {
        QObject::connect(&server, &TestServer::requestReceived, this,
            [this](const QByteArray &method, const QString &path) {
                if (m_armed && m_posted < 0 && method == "POST" && path == QLatin1String("/send_message"))
                    m_posted = ms();
            });
        QObject::connect(&peerList.model(), &QAbstractItemModel::rowsInserted, this, [this] {
            if (m_armed && m_row < 0)
                m_row = ms();
        });
        m_list.rows().viewport()->installEventFilter(this);
    }

    void arm(std::function<void()> onPainted)
    {
        m_posted = m_row = m_painted = -1;
        m_onPainted = std::move(onPainted);
        m_armed = true;
        m_clock.start();
    }

    double posted() const { return m_posted; }
    double row() const { return m_row; }
    double painted() const { return m_painted; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_armed && m_row >= 0 && m_painted < 0 && event->type() == QEvent::Paint && newestRowShown()) {
            // The list paints after this filter: its end is the next turn of
            // the event loop.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_painted >= 0)
                        return;
                    m_painted = ms();
                    m_armed = false;
                    if (m_onPainted)
                        m_onPainted();
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    double ms() const { return double(m_clock.nsecsElapsed()) / 1e6; }

    bool newestRowShown() const
    {
        const QAbstractItemModel &model = m_list.model();
        if (model.rowCount() == 0)
            return false;
        const QRect rect = m_list.rows().visualRect(model.index(model.rowCount() - 1, 0));
        return rect.isValid() && rect.intersects(m_list.rows().viewport()->rect());
    }

    MessageList &m_list;
    QElapsedTimer m_clock;
    bool m_armed = false;
    double m_posted = -1, m_row = -1, m_painted = -1;
    std::function<void()> m_onPainted;
};

bool waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, kGiveUpMs);
}

// One round in this process: prints "floor", "posted", "row" and "painted"
// lines, one figure each.
int runRound(int sends)
{
    AppTheme::apply(AppTheme::build(QColor::fromRgba(AppSettingsProvider::kDefaultSeedColor), Brightness::light));
    TestServer server;
    server.start();
    TestClient alice(server, QStringLiteral("alice"), true, nullptr, true);
    TestClient bob(server, QStringLiteral("bob"));
    const TestServer::CreatedUser carol = server.createUser(QStringLiteral("carol"));
    MainWindow aliceWindow, bobWindow;
    struct Side
    {
        TestClient *client;
        MainWindow *window;
        TestClient *peer;
    };
    for (const Side &side : { Side { &alice, &aliceWindow, &bob }, Side { &bob, &bobWindow, &alice } }) {
        TestClient *client = side.client;
        MainWindow *window = side.window;
        TestClient *peer = side.peer;
        registerCoreScreens(client->context->screens());
        registerConversationScreens(client->context->screens());
        window->resize(480, 820);
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            return 1;
        ChatScreenArguments arguments;
        arguments.peerId = peer->id();
        arguments.title = peer->user.username;
        window->navigator()->push(client->context->screens().create<ChatRoute>(arguments), PageTransition::none());
        chatScreenOf(*window)->setAnimationsEnabled(false);
        if (!client->connect())
            return 1;
    }
    ChatScreen &aliceChat = *chatScreenOf(aliceWindow);
    ChatScreen &bobChat = *chatScreenOf(bobWindow);
    if (!waitFor([&] { return !aliceChat.chat().scrollPending() && !bobChat.chat().scrollPending(); }))
        return 1;

    std::vector<double> floor;
    for (int i = 0; i < sends; ++i) {
        SendMessageRequest request;
        request.text = QStringLiteral("floor %1").arg(i);
        request.receiverId = carol.id;
        QElapsedTimer timer;
        timer.start();
        runTask(alice.api().sendMessage(request));
        floor.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    SendWatch watch(server, bobChat.messageList());
    auto *editor = qobject_cast<MessageComposer *>(aliceChat.composer())->editor();
    std::vector<double> posted, row, painted;
    const auto hasLocalCopy = [&] {
        const QList<ChatMessage> &messages = aliceChat.chat().messageList();
        return std::any_of(messages.begin(), messages.end(), [](const ChatMessage &m) { return m.isLocal(); });
    };
    for (int i = 0; i < sends; ++i) {
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("message %1").arg(i));
        // A person's Enter comes long after the typed text is on screen: its
        // repaint is not part of the send.
        QCoreApplication::sendPostedEvents();
        QEventLoop loop;
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
        watch.arm([&loop] { loop.quit(); });
        giveUp.start(kGiveUpMs);
        QTest::keyClick(editor, Qt::Key_Return);
        if (watch.painted() < 0)
            loop.exec();
        if (watch.painted() < 0) {
            std::fprintf(stderr, "send %d never showed in bob's list\n", i);
            return 1;
        }
        posted.push_back(watch.posted());
        row.push_back(watch.row());
        painted.push_back(watch.painted());
        // The send ends (alice's copy is replaced by the server's) before the next.
        if (!waitFor([&] { return !hasLocalCopy() && aliceChat.chat().composer().plainText().trimmed().isEmpty(); }))
            return 1;
    }
    const auto print = [](const char *name, const std::vector<double> &values) {
        for (double v : values)
            std::printf("%s %.3f\n", name, v);
    };
    print("floor", floor);
    print("posted", posted);
    print("row", row);
    print("painted", painted);
    std::fflush(stdout);
    aliceWindow.close();
    bobWindow.close();
    return 0;
}

using Figures = std::map<std::string, std::vector<double>>;

bool runChild(const QString &program, int sends, Figures &into)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, { QStringLiteral("--only"), QString::number(sends) });
    if (!child.waitForFinished(120000) || child.exitCode() != 0)
        return false;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            into[parts[0].toStdString()].push_back(parts[1].toDouble());
    }
    return true;
}

void report(const char *name, Figures &f)
{
    const double floor = percentile(f["floor"], 0.5);
    std::printf("%s\n", name);
    std::printf("  server round trip for one post (floor)  median %7.1f ms  p90 %7.1f ms\n", floor,
        percentile(f["floor"], 0.9));
    const auto line = [&](const char *label, const char *key) {
        std::printf("  %-38s median %7.1f ms  p90 %7.1f ms\n", label, percentile(f[key], 0.5),
            percentile(f[key], 0.9));
    };
    line("Enter -> post at the server", "posted");
    line("Enter -> row in the peer's list", "row");
    line("Enter -> painted in the peer's list", "painted");
    const double target = 2 * floor + kFrameMs;
    const double median = percentile(f["painted"], 0.5);
    std::printf("  target: painted median <= 2 x floor + one frame = %.1f ms: %s (%.2f x floor)\n", target,
        median <= target ? "met" : "NOT met", floor > 0 ? median / floor : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("--only"))
        return runRound(arguments.size() > 1 ? arguments.at(1).toInt() : 20);
    QString other;
    if (arguments.size() >= 2 && arguments.first() == QLatin1String("--compare")) {
        other = arguments.at(1);
        arguments = arguments.mid(2);
    }
    const int sends = !arguments.isEmpty() ? arguments.at(0).toInt() : 20;
    const int rounds = arguments.size() > 1 ? arguments.at(1).toInt() : 3;

    Figures mine, theirs;
    for (int r = 0; r < rounds; ++r) {
        // Which build goes first alternates from round to round.
        const bool otherFirst = !other.isEmpty() && r % 2 == 1;
        if (otherFirst && !runChild(other, sends, theirs))
            return 1;
        if (!runChild(QCoreApplication::applicationFilePath(), sends, mine))
            return 1;
        if (!other.isEmpty() && !otherFirst && !runChild(other, sends, theirs))
            return 1;
    }
    std::printf("send_bench: %d rounds of %d sends, two clients offscreen on the local test server\n", rounds,
        sends);
    if (!other.isEmpty())
        report(qPrintable(QStringLiteral("other build (%1)").arg(other)), theirs);
    report("this build", mine);
    return 0;
}
