/*
 * Tests chunk uploads against a real server on the loopback address, over plain TCP and over TLS.
 * ScriptedServer collects the incoming bytes into requests and lets the test's `answer` callback
 * reply, stay silent or close the connection. The fixture connects an ApiClient and an
 * UploadConnection to that server, and send() runs one upload to its end. The tests then compare
 * the returned JSON or the ApiError with what the server saw, above all its counts of requests and
 * connections, which reveal whether a connection was reused or a chunk sent again. useServer must
 * come before the first send, since it creates the client and the connection.
 */
#include "core/async/system_clock.h"
#include "core/net/api_client.h"
#include "core/net/api_error.h"
#include "core/net/upload_connection.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "support/log_capture.h"
#include "support/run_task.h"

#include <QFile>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// SetUp stores this value, one test looks for it in the request's header, and another makes sure
// that it is absent from the log.
constexpr auto kToken = "header.payload.signature";

// A loopback HTTP server whose answers each test writes byte for byte, so
// that every way an answer can end (or fail to) is on hand.
class ScriptedServer : public QObject
{
public:
    struct Request
    {
        QByteArray head;
        QByteArray body;
        // Connections are numbered from 1, in the order they are accepted.
        int connection = 0;
    };

    explicit ScriptedServer(std::unique_ptr<QTcpServer> server)
        : m_server(std::move(server))
    {
        // Listens on a free port chosen by the system, which port() reports, so parallel runs do
        // not collide. ASSERT_TRUE cannot be used in a constructor, as it needs a function that
        // returns void.
        EXPECT_TRUE(m_server->listen(QHostAddress::LocalHost));
        auto accept = [this] {
            // Takes every waiting connection, since one signal may stand for several. Both signals
            // below lead here, and a call that finds nothing waiting does nothing.
            while (QTcpSocket *socket = m_server->nextPendingConnection()) {
                const int number = ++connections;
                // A request may arrive in pieces, so each connection gathers its bytes in a buffer
                // of its own. The slot's lambda shares ownership and keeps the buffer alive as
                // long as the connection can still read.
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QIODevice::readyRead, socket,
                    [this, socket, number, buffer] { read(socket, number, *buffer); });
                connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
                // A TLS socket comes after its handshake, maybe with a request already in.
                if (socket->bytesAvailable() > 0)
                    read(socket, number, *buffer);
            }
        };
        // A TLS server's connections become pending only after their
        // handshake, which newConnection does not wait for.
        connect(m_server.get(), &QTcpServer::newConnection, this, accept);
        connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, accept);
    }

    quint16 port() const { return m_server->serverPort(); }

    // Writes the answer to request `index` (counted over all connections);
    // it may write nothing, or close the connection.
    std::function<void(QTcpSocket &socket, int index)> answer;
    // A connection is closed once this many bytes of a request's body came.
    qint64 cutAfterBodyBytes = -1;
    QList<Request> requests;
    int connections = 0;

private:
    // Cuts complete requests out of the buffer, records them and has them answered. What is left
    // of an incomplete request waits there for the next readyRead.
    void read(QTcpSocket *socket, int connection, QByteArray &buffer)
    {
        buffer += socket->readAll();
        // One read may complete more than one request, so this goes on until the buffer lacks a
        // whole head or a whole body.
        for (;;) {
            const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            static const QRegularExpression lengthRule(
                QStringLiteral("\r\ncontent-length: *(\\d+)"), QRegularExpression::CaseInsensitiveOption);
            const QByteArray head = buffer.left(headEnd);
            // Without a Content-Length header the capture is empty and converts to 0, so such a
            // request ends with its head. The line end added to the head only closes its last
            // line.
            const qint64 length
                = lengthRule.match(QString::fromLatin1(head + "\r\n")).captured(1).toLongLong();
            // The 4 is the length of the blank line's "\r\n\r\n". The count may exceed this
            // request's body if the next one has already begun.
            const qint64 arrived = buffer.size() - headEnd - 4;
            // Comes before the check for a complete body, so that the cut can strike in the middle
            // of one. A request cut here is neither recorded nor answered; -1 turns this off.
            if (cutAfterBodyBytes >= 0 && arrived >= cutAfterBodyBytes) {
                buffer.clear();
                socket->close();
                return;
            }
            if (arrived < length)
                return;
            // Recorded before the answer is written, so the index passed on is 0 for the first
            // request and tests can count requests that never got an answer.
            requests.append(Request { head, buffer.mid(headEnd + 4, length), connection });
            // Only this request is removed; bytes of a following one stay for the next round.
            buffer.remove(0, headEnd + 4 + length);
            if (answer)
                answer(*socket, int(requests.size()) - 1);
        }
    }

    std::unique_ptr<QTcpServer> m_server;
};

// Builds a complete 200 answer whose length matches the JSON. Every extra header must bring its
// own line end, because the blank line follows them directly.
QByteArray jsonAnswer(const QByteArray &json, const QByteArray &extraHeaders = {})
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
        + QByteArray::number(json.size()) + "\r\n" + extraHeaders + "\r\n" + json;
}

class UploadConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override { secure.put(QStringLiteral("jwt_token"), QString::fromLatin1(kToken)); }

    // Sets up the server, the client and the connection in the order they depend on each other:
    // the origin needs the port, and the connection needs the client. Called again, it replaces
    // all three, so the new server's counters start at zero.
    void useServer(std::unique_ptr<QTcpServer> listening, const QString &scheme = QStringLiteral("http"))
    {
        server = std::make_unique<ScriptedServer>(std::move(listening));
        QUrl origin;
        origin.setScheme(scheme);
        origin.setHost(QStringLiteral("127.0.0.1"));
        origin.setPort(server->port());
        api = std::make_unique<ApiClient>(ServerConfig::forOrigin(origin), prefs, secure, clock);
        connection = std::make_unique<UploadConnection>(*api);
    }

    // Uploads one chunk and waits for the result; a failed upload leaves here as an ApiError
    // exception. The quotes in the file name are deliberate, as they would end the quoted filename
    // in the form header if sent unchanged.
    QJsonValue send(const QByteArray &data, std::function<void(qint64, qint64)> onProgress = {})
    {
        ApiUpload chunk;
        chunk.data = data;
        chunk.fileName = QStringLiteral("clip \"1\".bin");
        chunk.fields = { { QStringLiteral("upload_id"), QStringLiteral("up1") },
            { QStringLiteral("offset"), QStringLiteral("0") } };
        chunk.onProgress = std::move(onProgress);
        return runTask(connection->upload(QStringLiteral("/upload/chunk"), std::move(chunk)));
    }

    // The error a send fails with.
    std::optional<ApiError> failure(const QByteArray &data = QByteArray(4096, 'x'))
    {
        // An upload that succeeds gives nullopt, which is why callers assert has_value() first.
        // Exceptions of other types pass through and fail the test.
        try {
            send(data);
        } catch (const ApiError &e) {
            return e;
        }
        return std::nullopt;
    }

    // Members are destroyed in reverse order: the connection goes before the client it was made
    // from, and the client before the stores and the clock it was given.
    SystemClock clock;
    MemoryPreferences prefs;
    MemorySecureStore secure;
    std::unique_ptr<ScriptedServer> server;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<UploadConnection> connection;
};

TEST_F(UploadConnectionTest, ChunksGoOverOneKeptConnectionWithTheLoginHeaderAndAFormBody)
{
    useServer(std::make_unique<QTcpServer>());
    server->answer = [](QTcpSocket &socket, int index) {
        // The chunks hold 5 and 8 bytes, {"off and set": 2}, which join to {"offset": 2}. The JSON
        // is split inside a key, so it parses only if the pieces are put together without the
        // chunk framing.
        if (index == 1) // chunked, with an extension and a trailer
            socket.write(
                "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: application/json\r\n\r\n"
                "5;x=y\r\n{\"off\r\n8\r\nset\": 2}\r\n0\r\nX-Trailer: 1\r\n\r\n");
        else
            socket.write(jsonAnswer("{\"offset\": " + QByteArray::number(index + 1) + "}"));
    };
    QByteArray data(524288, Qt::Uninitialized);
    // As 7 is odd, the low byte runs through all 256 values, among them zero, CR and LF, so any
    // treatment of the data as text would show in the body check below.
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);

    LogCapture log;
    qint64 lastSent = 0;
    // Starts at a value that no progress report gives, so the comparison with lastSent fails if
    // the callback never runs.
    qint64 lastTotal = -1;
    for (int i = 0; i < 3; ++i) {
        const QJsonValue answer = send(data, [&](qint64 sent, qint64 total) {
            EXPECT_GE(sent, lastSent);
            lastSent = sent;
            lastTotal = total;
        });
        EXPECT_EQ(answer.toObject().value("offset").toInt(), i + 1);
        EXPECT_EQ(lastSent, lastTotal);
        // Progress counts from zero for each chunk, and the check that it never falls must start
        // afresh.
        lastSent = 0;
    }
    EXPECT_EQ(server->connections, 1);
    ASSERT_EQ(server->requests.size(), 3);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();

    const ScriptedServer::Request &request = server->requests.first();
    // The path given to upload() is relative to the API's root, hence the added /api.
    EXPECT_TRUE(request.head.startsWith("POST /api/upload/chunk HTTP/1.1\r\n")) << request.head.toStdString();
    EXPECT_TRUE(request.head.contains(QByteArray("\r\nAuthorization: Bearer ") + kToken + "\r\n"));
    EXPECT_TRUE(request.head.contains("\r\nHost: 127.0.0.1:" + QByteArray::number(server->port()) + "\r\n"));
    // The boundary is chosen by the sender, so it is read from the header before the body can be
    // checked against it.
    const QRegularExpressionMatch boundary = QRegularExpression(QStringLiteral("boundary=\"([^\"]+)\""))
                                                 .match(QString::fromLatin1(request.head));
    ASSERT_TRUE(boundary.hasMatch());
    const QByteArray dash = "--" + boundary.captured(1).toLatin1();
    EXPECT_TRUE(request.body.startsWith(
        dash + "\r\nContent-Disposition: form-data; name=\"upload_id\"\r\n\r\nup1\r\n" + dash));
    EXPECT_TRUE(request.body.contains("name=\"offset\"\r\n\r\n0\r\n"));
    // The quotes of the file name arrive as underscores, the data arrives unchanged, and the
    // boundary followed by two dashes ends the form.
    EXPECT_TRUE(
        request.body.contains("; filename=\"clip _1_.bin\"\r\n\r\n" + data + "\r\n" + dash + "--\r\n"));
}

TEST_F(UploadConnectionTest, AConnectionTheServerEndsIsOpenedAgainForTheNextChunk)
{
    struct Case
    {
        const char *name;
        QByteArray answer;
        // Also decides the expected count: a closed connection means a second one for the second
        // chunk, a kept one serves both.
        bool closeAfter;
    };
    const Case cases[] = {
        { "Connection: close", jsonAnswer("{\"n\": 1}", "Connection: close\r\n"), true },
        { "an HTTP/1.0 answer", "HTTP/1.0 200 OK\r\nContent-Length: 8\r\n\r\n{\"n\": 1}", true },
        { "a body that ends with the connection", "HTTP/1.1 200 OK\r\n\r\n{\"n\": 1}", true },
        // Kept alive by the answer, then closed by the server as idle.
        { "a kept connection closed while idle", jsonAnswer("{\"n\": 1}"), true },
        { "a kept connection the server keeps", jsonAnswer("{\"n\": 1}"), false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        useServer(std::make_unique<QTcpServer>());
        server->answer = [&c](QTcpSocket &socket, int) {
            socket.write(c.answer);
            // disconnectFromHost sends what is still waiting to be written before it closes, so
            // the client gets the whole answer first.
            if (c.closeAfter)
                socket.disconnectFromHost();
        };
        EXPECT_EQ(send("a").toObject().value("n").toInt(), 1);
        // The caller must not notice the lost connection: the second send succeeds like the first,
        // and the server has seen just two requests.
        EXPECT_EQ(send("b").toObject().value("n").toInt(), 1);
        EXPECT_EQ(server->requests.size(), 2);
        EXPECT_EQ(server->connections, c.closeAfter ? 2 : 1);
    }
}

TEST_F(UploadConnectionTest, AKeptConnectionClosedUnansweredIsTriedOnceMoreOnANewOne)
{
    useServer(std::make_unique<QTcpServer>());
    // The second request meets a connection the server closes without an
    // answer (as one that just timed it out would); the fourth too, on a new
    // connection, which is not tried again.
    server->answer = [](QTcpSocket &socket, int index) {
        // Send "a" is request 0. Send "b" is request 1, closed unanswered on the first connection,
        // then request 2 on a second one, hence the answer 2. Send "c" is request 3 on that kept
        // connection, then request 4 on a third, and after that it fails. That makes five requests
        // over three connections, so a server may receive the same chunk twice.
        if (index == 1 || index == 3 || index == 4)
            socket.close();
        else
            socket.write(jsonAnswer("{\"n\": " + QByteArray::number(index) + "}"));
    };
    EXPECT_EQ(send("a").toObject().value("n").toInt(), 0);
    EXPECT_EQ(send("b").toObject().value("n").toInt(), 2);
    EXPECT_EQ(server->connections, 2);
    const std::optional<ApiError> error = failure("c");
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), ApiError::Kind::Network);
    EXPECT_EQ(server->requests.size(), 5);
    EXPECT_EQ(server->connections, 3);
}

TEST_F(UploadConnectionTest, FailuresGiveTheErrorsOfTheApiClient)
{
    struct Case
    {
        const char *name;
        QByteArray answer; // written, then the connection closes
        qint64 cutAfter;
        ApiError::Kind kind;
        // The HTTP status the error carries; 0 where no complete, valid answer came.
        int status;
    };
    // The framing is broken on purpose in most of these: the short answer promises 20 bytes and
    // brings 5, and the short chunked one lacks the final chunk of size 0. The last three are
    // well-formed HTTP, so their errors keep the status of the answer.
    const Case cases[] = {
        { "closed in the middle of the chunk", {}, 1000, ApiError::Kind::Network, 0 },
        { "closed without an answer", {}, -1, ApiError::Kind::Network, 0 },
        { "an answer cut short", "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n{\"n\":", -1,
            ApiError::Kind::Network, 0 },
        { "a chunked answer cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n{\"n\":",
            -1, ApiError::Kind::Network, 0 },
        { "no HTTP at all", "SSH-2.0-OpenSSH_9.2\r\n\r\n", -1, ApiError::Kind::Network, 0 },
        { "a status that is no number", "HTTP/1.1 2x0 OK\r\nContent-Length: 0\r\n\r\n", -1,
            ApiError::Kind::Network, 0 },
        { "a header line without a colon", "HTTP/1.1 200 OK\r\nbroken\r\n\r\n", -1, ApiError::Kind::Network,
            0 },
        { "two different lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}", -1,
            ApiError::Kind::Network, 0 },
        { "a bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n",
            -1, ApiError::Kind::Network, 0 },
        { "JSON that does not parse", jsonAnswer("{\"offset\":"), -1, ApiError::Kind::BadAnswer, 200 },
        { "a refused chunk",
            "HTTP/1.1 409 Conflict\r\nContent-Length: 27\r\n\r\n{\"error\":\"offset_mismatch\"}", -1,
            ApiError::Kind::Status, 409 },
        { "a redirect, not followed",
            "HTTP/1.1 307 Temporary Redirect\r\nLocation: /api/elsewhere\r\nContent-Length: 0\r\n\r\n", -1,
            ApiError::Kind::Status, 307 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        useServer(std::make_unique<QTcpServer>());
        server->cutAfterBodyBytes = c.cutAfter;
        server->answer = [&c](QTcpSocket &socket, int) {
            socket.write(c.answer);
            socket.disconnectFromHost();
        };
        // 256 KiB is far more than the 1000 bytes after which the first case cuts the connection,
        // so that cut falls inside the body.
        const std::optional<ApiError> error = failure(QByteArray(256 * 1024, 'x'));
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), c.kind) << error->message().toStdString();
        EXPECT_EQ(error->status(), c.status);
        // Nothing was sent again on a fresh connection, and nothing followed a redirect.
        EXPECT_EQ(server->connections, 1);
    }
}

TEST_F(UploadConnectionTest, ARevokedSessionSignsOutAsForEveryOtherRequest)
{
    useServer(std::make_unique<QTcpServer>());
    prefs.setInt(QStringLiteral("user_id"), 7);
    // The refusal carries its reason in the body: the 401 status and the SESSION_REVOKED text both
    // have to reach the error.
    server->answer = [](QTcpSocket &socket, int) {
        const QByteArray body = "{\"error\":\"SESSION_REVOKED\"}";
        socket.write("HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    };
    bool statusShown = false;
    api->setStatusHandler([&](StatusType, QString, QString) { statusShown = true; });

    LogCapture log;
    const std::optional<ApiError> error = failure();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->status(), 401);
    EXPECT_EQ(error->serverError(), QStringLiteral("SESSION_REVOKED"));
    // Signing out must remove the stored token, or the next request would send it again.
    EXPECT_FALSE(secure.peek(QStringLiteral("jwt_token")).has_value());
    EXPECT_TRUE(statusShown);
    // The failure may be logged, but no line may contain the token.
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(QString::fromLatin1(kToken))) << line.toStdString();
}

TEST_F(UploadConnectionTest, AServerThatNeverAnswersTimesOut)
{
    useServer(std::make_unique<QTcpServer>());
    // Shortened so that the test does not have to sit through the normal limits. No answer
    // callback is set, so the server reads the request and stays silent.
    api->setTimeouts(2000, 200);
    const std::optional<ApiError> error = failure();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), ApiError::Kind::Timeout);
    // The request did arrive, and the timeout did not cause it to be sent a second time.
    ASSERT_EQ(server->requests.size(), 1);
}

TEST_F(UploadConnectionTest, AnApiClientClosedMidRequestCancelsIt)
{
    useServer(std::make_unique<QTcpServer>());
    // Destroys the client while its request is under way, once the server has read the chunk. The
    // UploadConnection outlives the client here, and the waiting upload must still finish, with
    // Cancelled, instead of hanging.
    server->answer = [this](QTcpSocket &, int) { api.reset(); };
    const std::optional<ApiError> error = failure();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), ApiError::Kind::Cancelled);
}

// The TLS server of these cases holds a self-signed certificate for
// 127.0.0.1 (tests/core/data).
std::unique_ptr<QTcpServer> tlsServer()
{
    QFile certificateFile(QStringLiteral(VELMORA_TEST_DATA "/loopback_tls.crt"));
    QFile keyFile(QStringLiteral(VELMORA_TEST_DATA "/loopback_tls.key"));
    // Reports a missing file here, as an unreadable certificate would otherwise show up only as a
    // failed handshake later.
    EXPECT_TRUE(certificateFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(certificateFile.readAll()));
    configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    // The server asks for no client certificate; only the client checks the other side in these
    // tests.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(configuration);
    return server;
}

TEST_F(UploadConnectionTest, OverTlsTheServerIsTrustedExactlyWhenTheApiClientTrustsIt)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    // The default TLS configuration belongs to the whole process. The destructor puts it back even
    // when an ASSERT leaves the test early, so later tests do not inherit the added certificate.
    struct RestoreDefault
    {
        QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
        ~RestoreDefault() { QSslConfiguration::setDefaultConfiguration(saved); }
    } restore;
    const QSslConfiguration systemDefault = restore.saved;

    // Not in the system's trust store: refused before anything is sent.
    useServer(tlsServer(), QStringLiteral("https"));
    server->answer = [](QTcpSocket &socket, int) { socket.write(jsonAnswer("{\"n\": 1}")); };
    const std::optional<ApiError> refused = failure();
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->kind(), ApiError::Kind::Network) << refused->message().toStdString();
    // The handshake fails before any HTTP is written, so neither the token nor the data reaches a
    // server that was refused.
    EXPECT_TRUE(server->requests.isEmpty());
    // ApiClient refuses it too.
    EXPECT_THROW(runTask(api->get(QStringLiteral("/ping"))), ApiError);

    // Trusted as a CA, for both.
    QFile certificateFile(QStringLiteral(VELMORA_TEST_DATA "/loopback_tls.crt"));
    ASSERT_TRUE(certificateFile.open(QIODevice::ReadOnly));
    QSslConfiguration trusting = systemDefault;
    trusting.addCaCertificate(QSslCertificate(certificateFile.readAll()));
    // Set before useServer, so that the new client and the new connection are both created under
    // the changed default.
    QSslConfiguration::setDefaultConfiguration(trusting);
    useServer(tlsServer(), QStringLiteral("https"));
    server->answer = [](QTcpSocket &socket, int) { socket.write(jsonAnswer("{\"n\": 1}")); };
    const QByteArray data(300000, 'z');
    EXPECT_EQ(send(data).toObject().value("n").toInt(), 1);
    EXPECT_EQ(send(data).toObject().value("n").toInt(), 1);
    // The second chunk reuses the first one's connection, so keeping it open works over TLS as
    // well, without a second handshake.
    EXPECT_EQ(server->connections, 1);
    ASSERT_EQ(server->requests.size(), 2);
    EXPECT_TRUE(server->requests.at(1).body.contains(data));
}

} // namespace
