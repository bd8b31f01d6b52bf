#pragma once

#include "server/test_accounts.h"
#include "server/test_route.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QHttpServerRequest;
class QHttpServerResponder;
class QWebSocket;
class TestHttpServer;

// The local stand-in for the Velmora server, for tests (in-process) and for
// local runs (the velmora_test_server program). REST lives under "/api" and
// the WebSocket under "/ws/<user id>?token=…" on the same loopback port.
// State (accounts, tokens, routes, controls) is in memory and outlives a
// stop() and start() on the same port; sockets and stalled requests do not.
//
// It checks what a real server checks: routes of TestAccess::User need a
// token it issued ("Authorization: Bearer …"): an unknown one gets 401
// "unauthorized", a revoked one 401 "SESSION_REVOKED", a banned user 403
// "BANNED"; while in maintenance every path but "/app_init" gets 503
// "MAINTENANCE". A socket needs a valid token of the user in its path.
//
// Route modules (core_routes.cpp, …) register the paths of one area each;
// registerAllRoutes() in test_routes.cpp lists them.
class TestServer : public QObject
{
    Q_OBJECT
public:
    struct CreatedUser
    {
        qint64 id = 0;
        QString token;
        QString username;
        QString password;
    };

    struct RecordedRequest
    {
        QByteArray method;
        QString path; // after "/api", decoded
        QUrlQuery query;
        QByteArray authorization;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
    };

    using FrameHandler = std::function<void(TestServer &server, qint64 fromUser, const QJsonObject &frame)>;

    // The key the GIF search stand-in accepts (32 letters and digits).
    static constexpr const char *kGifApiKey = "TestGifKey0123456789abcdefghijkl";

    explicit TestServer(QObject *parent = nullptr);
    ~TestServer() override;

    // Listens on 127.0.0.1 (port 0: a free one of its choosing) and returns
    // the port; throws std::runtime_error when it cannot.
    quint16 start(quint16 port = 0);
    // Closes the port, every socket and every stalled request.
    void stop();
    // stop(), then start() on the same port.
    void restart();
    bool isRunning() const;
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    QUrl origin() const;

    // --- routes ---
    // `pattern` is a path after "/api"; "<name>" matches one segment. A route
    // added later for the same method and path takes the place of the earlier.
    void route(const QByteArray &method, const QString &pattern, TestAccess access, TestRouteHandler handler);
    // A path outside "/api" (media files, web pages), open to anyone and
    // recorded with its whole path; the controls apply to it as well.
    void webRoute(const QByteArray &method, const QString &pattern, TestRouteHandler handler);
    // Handles socket frames of one type in place of the default relay.
    void onFrame(const QString &type, FrameHandler handler);

    // --- accounts ---
    TestAccounts &accounts() { return m_accounts; }
    // Uploaded files by stored name, as GET "/uploads/<name>" serves them.
    QHash<QString, QByteArray> &uploadedFiles() { return m_uploadedFiles; }
    // A new user with a fresh login token; the name defaults to "user<id>".
    CreatedUser createUser(
        const QString &username = {}, const QString &password = QStringLiteral("password"));
    void banUser(qint64 userId, const QString &reason = {}, const QString &until = {});
    void setMaintenance(bool on);
    bool maintenance() const { return m_maintenance; }

    // --- controls ---
    // Answers requests of `pathPattern` (any method when `method` is empty)
    // with this status and body, `times` times (-1: until cleared).
    void answerWith(const QString &pathPattern, int status, const QByteArray &body, int times = -1,
        const QByteArray &method = {});
    void answerWithJson(const QString &pathPattern, int status, const QJsonValue &body, int times = -1,
        const QByteArray &method = {});
    // Requests of this path are taken and never answered.
    void stall(const QString &pathPattern);
    // The first `served` requests of this path from now on go to its route as
    // usual; every later one is stalled, or answered with this status.
    void stallAfter(const QString &pathPattern, int served);
    void failAfter(const QString &pathPattern, int served, int status = 500);
    // The next `times` requests of this path go to their route as usual (a
    // post is stored and relayed) but are never answered: a server that did
    // the work and then stalled, so that the client cannot tell whether it did.
    void withholdAnswer(const QString &pathPattern, int times = 1);
    int stalledCount() const;
    // Requests of this path (any method when `method` is empty) are kept as
    // they arrive, neither handled nor answered, until the test releases them:
    // the test decides the order in which the server does their work and
    // answers, as a server with slow and fast threads would.
    void hold(const QString &pathPattern, const QByteArray &method = {});
    int heldCount() const { return int(m_held.size()); }
    // Handles and answers the held request at `index` (0: the oldest); one
    // whose client has gone away meanwhile is dropped unhandled.
    void releaseHeld(int index = 0);
    // Removes every answerWith() and stall() (stalled requests stay open).
    void clearControls();
    // Aborts every open socket (no close frame), as a crashed server would.
    void dropAllSockets();
    // Refuses socket handshakes with 503 while on.
    void setSocketsRefused(bool refused);
    // Whether "ping" frames get a "pong" (on by default).
    void setAnswerPings(bool answer);

    // --- what happened ---
    QList<RecordedRequest> requests() const { return m_requests; }
    int requestCount(const QString &path) const;
    // The request bodies' bytes of this path, summed.
    qint64 bytesReceived(const QString &path) const;
    void clearRequests() { m_requests.clear(); }
    int socketCount(std::optional<qint64> userId = std::nullopt) const;
    // Sockets accepted since the server was made.
    int socketsAccepted() const { return m_socketsAccepted; }
    // Frames that clients sent, in order.
    QList<QPair<qint64, QJsonObject>> receivedFrames() const { return m_frames; }
    void clearReceivedFrames() { m_frames.clear(); }

    // Sends to every socket of the user; returns how many got it.
    int sendToUser(qint64 userId, const QJsonObject &frame);
    int sendTextToUser(qint64 userId, const QString &text);

Q_SIGNALS:
    void frameReceived(qint64 fromUser, const QJsonObject &frame);
    void socketAccepted(qint64 userId);
    void socketClosed(qint64 userId);
    void requestReceived(const QByteArray &method, const QString &path);

private:
    struct Route;
    struct Control;
    struct Socket;
    struct Held;

    void handle(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    void handleRest(const QHttpServerRequest &request, QHttpServerResponder &&responder,
        const QString &encodedPath, bool web = false);
    void dispatch(TestRequest &request, const QStringList &segments, bool web, bool withhold,
        QHttpServerResponder &&responder);
    void answer(std::unique_ptr<QHttpServerResponder> responder, const TestResponse &response);
    void handleSocketHandshake(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    void acceptSockets();
    void onSocketText(QWebSocket *socket, const QString &text);
    void onSocketGone(QWebSocket *socket);
    TestResponse authorize(TestAccess access, TestRequest &request);
    // The user of a socket address, when it may connect.
    std::optional<qint64> socketUser(const QUrl &url) const;

    TestAccounts m_accounts;
    QHash<QString, QByteArray> m_uploadedFiles;
    std::unique_ptr<TestHttpServer> m_http;
    quint16 m_port = 0;
    QList<Route> m_routes;
    QList<Route> m_webRoutes;
    QList<Control> m_controls;
    QHash<QString, FrameHandler> m_frameHandlers;
    std::vector<std::unique_ptr<QHttpServerResponder>> m_stalled;
    std::vector<std::unique_ptr<Held>> m_held;
    // Answers waiting for their delay; a stop() drops them unanswered.
    std::vector<std::unique_ptr<QHttpServerResponder>> m_delayed;
    std::vector<std::unique_ptr<Socket>> m_sockets;
    QList<RecordedRequest> m_requests;
    QList<QPair<qint64, QJsonObject>> m_frames;
    int m_socketsAccepted = 0;
    bool m_maintenance = false;
    bool m_socketsRefused = false;
    bool m_answerPings = true;
};
