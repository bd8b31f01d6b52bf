// The test server's own checks: what a real server would refuse, and the
// controls other tests rely on.
#include "server/test_server.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <gtest/gtest.h>

namespace {

// A status of 0 means that no HTTP response came, and an empty body that the reply held no JSON
// object.
struct Answer
{
    int status = 0;
    QJsonObject body;
};

// Sends one request without a payload and waits for its reply. The wait runs the event loop, so a
// server living in this same thread can do its work meanwhile; a blocking wait would starve it.
Answer request(const QUrl &url, const QByteArray &method = "GET", const QString &token = {})
{
    static QNetworkAccessManager network;
    QNetworkRequest req(url);
    if (!token.isEmpty())
        req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply *reply = network.sendCustomRequest(req, method);
    // A timeout only records a failure: the function goes on and returns what the unfinished reply
    // has so far.
    EXPECT_TRUE(QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000));
    Answer answer { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
        QJsonDocument::fromJson(reply->readAll()).object() };
    reply->deleteLater();
    return answer;
}

// True when the handshake completes.
bool openSocket(QWebSocket &socket, const QUrl &url)
{
    bool opened = false;
    bool failed = false;
    const auto onOpen = QObject::connect(&socket, &QWebSocket::connected, [&opened] { opened = true; });
    const auto onError = QObject::connect(
        &socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), [&failed] { failed = true; });
    socket.open(url);
    // Either signal ends the wait, so a refused handshake returns at once instead of using up the
    // 5 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened || failed; }, 5000));
    // The lambdas hold references to locals of this call, while the socket lives on in the caller.
    // Left connected, a later error, such as an aborted connection, would write to variables that
    // no longer exist.
    QObject::disconnect(onOpen);
    QObject::disconnect(onError);
    return opened;
}

class TestServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before any use of api() or ws(), which build their addresses from the port
        // chosen here.
        server.start();
        alice = server.createUser(QStringLiteral("alice"));
        bob = server.createUser(QStringLiteral("bob"));
    }
    QUrl api(const QString &path) const { return QUrl(server.origin().toString() + "/api" + path); }
    QUrl ws(qint64 id, const QString &token) const
    {
        return QUrl(QStringLiteral("ws://127.0.0.1:%1/ws/%2?token=%3").arg(server.port()).arg(id).arg(token));
    }

    TestServer server;
    TestServer::CreatedUser alice;
    TestServer::CreatedUser bob;
};

TEST_F(TestServerTest, ChecksTokensLikeARealServer)
{
    const QString profile = QStringLiteral("/profile/%1").arg(bob.id);
    // Alice reads Bob's profile: the route wants a valid token, not the token of the profile's
    // owner.
    EXPECT_EQ(request(api(profile), "GET", alice.token).status, 200);
    EXPECT_EQ(request(api(profile)).body.value("error").toString(), QString("unauthorized"));
    EXPECT_EQ(request(api(profile), "GET", TestAccounts::forgeToken(alice.id)).status, 401);

    // The same token got a 200 above, so the 401 that follows can only come from the revocation.
    // The ban check below needs Bob's token, as this one is now spent.
    server.accounts().revokeToken(alice.token);
    const Answer revoked = request(api(profile), "GET", alice.token);
    EXPECT_EQ(revoked.status, 401);
    EXPECT_EQ(revoked.body.value("error").toString(), QString("SESSION_REVOKED"));

    server.banUser(bob.id, QStringLiteral("spam"));
    const Answer banned = request(api(profile), "GET", bob.token);
    EXPECT_EQ(banned.status, 403);
    EXPECT_EQ(banned.body.value("error").toString(), QString("BANNED"));
    EXPECT_EQ(banned.body.value("reason").toString(), QString("spam"));
    // banUser() got no end date, so the key has to be absent; a null or empty value would fail
    // here.
    EXPECT_FALSE(banned.body.contains("until"));

    // Neither request carries a token, so an unknown path and a wrong method are reported as such
    // rather than as 401. "/app_init" exists, hence 405 and not 404.
    EXPECT_EQ(request(api("/no/such/path")).status, 404);
    EXPECT_EQ(request(api("/app_init"), "POST").status, 405);
}

TEST_F(TestServerTest, SocketsNeedTheTokenOfTheUserInTheirPath)
{
    QWebSocket wrongUser;
    // Alice's token is valid, but the path names Bob.
    EXPECT_FALSE(openSocket(wrongUser, ws(bob.id, alice.token)));
    QWebSocket forged;
    EXPECT_FALSE(openSocket(forged, ws(alice.id, TestAccounts::forgeToken(alice.id))));
    EXPECT_EQ(server.socketCount(), 0);

    QWebSocket aliceSocket;
    QWebSocket bobSocket;
    QList<QJsonObject> bobGot;
    QObject::connect(&bobSocket, &QWebSocket::textMessageReceived,
        [&bobGot](const QString &text) { bobGot.append(QJsonDocument::fromJson(text.toUtf8()).object()); });
    ASSERT_TRUE(openSocket(aliceSocket, ws(alice.id, alice.token)));
    ASSERT_TRUE(openSocket(bobSocket, ws(bob.id, bob.token)));
    // A client can see its handshake complete before the server has added the socket to its list.
    // Without this wait the frame below could be sent while Bob's socket is not yet there to
    // receive it.
    ASSERT_TRUE(QTest::qWaitFor([this] { return server.socketCount() == 2; }, 2000));

    // Relayed to the receiver, marked with the sender.
    aliceSocket.sendTextMessage(QStringLiteral(R"({"type":"typing","receiver_id":%1})").arg(bob.id));
    ASSERT_TRUE(QTest::qWaitFor([&bobGot] { return !bobGot.isEmpty(); }, 2000));
    EXPECT_EQ(bobGot.first().value("sender_id").toInteger(), alice.id);

    server.dropAllSockets();
    // The clients learn of the abort only through the event loop, so their state needs a wait.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return aliceSocket.state() == QAbstractSocket::UnconnectedState; }, 2000));
    EXPECT_EQ(server.socketCount(), 0);
}

TEST_F(TestServerTest, ControlsAnswerStallAndRestart)
{
    // With a count of 1 the control is used up by the first matching request: that one gets 503,
    // and the next reaches the real route and gets 200.
    server.answerWithJson(
        QStringLiteral("/profile/<id>"), 503, QJsonObject { { "error", "MAINTENANCE" } }, 1);
    EXPECT_EQ(request(api(QStringLiteral("/profile/%1").arg(alice.id)), "GET", alice.token).status, 503);
    EXPECT_EQ(request(api(QStringLiteral("/profile/%1").arg(alice.id)), "GET", alice.token).status, 200);

    const quint16 port = server.port();
    server.restart();
    EXPECT_EQ(server.port(), port);
    // Accounts and tokens outlive the restart.
    EXPECT_EQ(request(api(QStringLiteral("/profile/%1").arg(alice.id)), "GET", alice.token).status, 200);
    // The three are the 503, the 200 after it and the 200 after the restart. So requests answered
    // by a control are recorded too, and the record survives restart().
    EXPECT_EQ(server.requestCount(QStringLiteral("/profile/%1").arg(alice.id)), 3);
}

TEST_F(TestServerTest, HeldRequestsAreHandledAndAnsweredInTheOrderTheTestReleasesThem)
{
    QStringList handled;
    server.route("POST", QStringLiteral("/step/<n>"), TestAccess::Public, [&handled](const TestRequest &r) {
        // The argument is the segment matched by "<n>", so "/step/2" appends "2". This list shows
        // the order of the work, while `answered` below shows the order in which replies reach the
        // client.
        handled.append(r.args.at(0));
        return TestResponse::json(QJsonObject { { "step", r.args.at(0) } });
    });
    server.hold(QStringLiteral("/step/<n>"), "POST");
    static QNetworkAccessManager network;
    QStringList answered;
    for (const char *n : { "1", "2" }) {
        QNetworkReply *reply = network.post(QNetworkRequest(api(QStringLiteral("/step/") + n)), QByteArray());
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, &answered] {
            answered.append(QJsonDocument::fromJson(reply->readAll()).object().value("step").toString());
            reply->deleteLater();
        });
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCount() == 2; }, 5000));
    // Both requests have arrived, yet the handler has not run: holding delays the work itself, not
    // just the answer.
    EXPECT_TRUE(handled.isEmpty());

    // Index 0 is the oldest, so this lets "2" go first and leaves "1" as the only held request, at
    // index 0.
    server.releaseHeld(1);
    // The first answer must be in before the next release; otherwise both replies could be under
    // way together and finish in either order.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.size() == 1; }, 5000));
    server.releaseHeld(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.size() == 2; }, 5000));
    EXPECT_EQ(handled, (QStringList { "2", "1" }));
    EXPECT_EQ(answered, (QStringList { "2", "1" }));
    // Both requests are gone from the list, so even index 0 is out of range.
    EXPECT_THROW(server.releaseHeld(0), std::out_of_range);
}

TEST(TestServerProgram, WritesItsPortAndServes)
{
    QTemporaryDir dir;
    const QString portFile = dir.filePath(QStringLiteral("port"));
    // If an assertion below leaves the test early, the destructor of QProcess kills the program,
    // so it does not linger.
    QProcess program;
    program.start(QStringLiteral(VELMORA_TEST_SERVER_PROGRAM), { QStringLiteral("--port-file"), portFile });
    ASSERT_TRUE(program.waitForStarted(5000));
    // Waits for content and not for mere existence, since a file can be there before the number is
    // written. A new QFileInfo each time avoids a cached size.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(portFile).size() > 0; }, 10000));
    QFile file(portFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const int port = file.readAll().trimmed().toInt();
    // toInt() gives 0 for text that is not a number, so this catches a malformed file as well.
    ASSERT_GT(port, 0);
    const Answer answer = request(QUrl(QStringLiteral("http://127.0.0.1:%1/api/app_init").arg(port)));
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.body.contains("maintenance_mode"));
    program.terminate();
    program.waitForFinished(5000);
    EXPECT_TRUE(program.readAllStandardOutput().contains(QByteArray::number(port)));
}

} // namespace
