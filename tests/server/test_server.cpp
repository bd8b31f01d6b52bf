/*
 * Runs an HTTP and WebSocket server on the loopback address whose behaviour tests can script. A
 * REST request is decoded and recorded, then checked against the controls, which may answer,
 * stall, hold or let it through; dispatch() finds its route, checks the token and runs the
 * handler. Responders that outlive the call wait in member lists until they are answered or stop()
 * drops them. A WebSocket handshake passes socketUser() twice, before the upgrade and on
 * acceptance; after that its frames are recorded, then handled or relayed.
 */
#include "server/test_server.h"

#include "server/test_http_server.h"
#include "server/test_routes.h"

#include <QDateTime>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <stdexcept>

namespace {

// Empty parts are skipped, so leading, trailing and doubled slashes make no difference to
// matching.
QStringList splitPath(const QString &path)
{
    return path.split(u'/', Qt::SkipEmptyParts);
}

// Arguments of a pattern ("/profile/<id>") matched against decoded
// segments; nullopt when it does not match.
std::optional<QStringList> matchPattern(const QStringList &pattern, const QStringList &segments)
{
    // No placeholder spans several segments, so the counts must agree. "/profile/<id>" against
    // "profile", "7" gives the one argument "7".
    if (pattern.size() != segments.size())
        return std::nullopt;
    QStringList args;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QString &p = pattern.at(i);
        if (p.startsWith(u'<') && p.endsWith(u'>'))
            args.append(segments.at(i));
        else if (p != segments.at(i))
            return std::nullopt;
    }
    return args;
}

// Routes and controls keep their methods in upper case, so these names must be upper case as well
// to compare equal.
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    default:
        return "UNKNOWN";
    }
}

void reply(QHttpServerResponder &responder, const TestResponse &response)
{
    const auto status = static_cast<QHttpServerResponder::StatusCode>(response.status);
    // The one-call write has no room for further headers; with any present, the head is written
    // piece by piece below.
    if (response.headers.isEmpty()) {
        responder.write(response.body, response.contentType, status);
        return;
    }
    responder.writeStatusLine(status);
    responder.writeHeader("Content-Type", response.contentType);
    // Needed when the head is written by hand: it tells the client where the body ends on a
    // connection that stays open.
    responder.writeHeader("Content-Length", QByteArray::number(response.body.size()));
    for (const auto &[name, value] : response.headers)
        responder.writeHeader(name, value);
    responder.writeBody(response.body);
}

QString bearerToken(const QByteArray &authorization)
{
    // The scheme is matched with its exact case and one space, seven characters in all. Anything
    // else counts as no token.
    if (!authorization.startsWith("Bearer "))
        return {};
    return QString::fromUtf8(authorization.mid(7)).trimmed();
}

} // namespace

// The pattern is split once at registration, so each request only compares segments.
struct TestServer::Route
{
    QByteArray method;
    QStringList pattern;
    TestAccess access;
    TestRouteHandler handler;
};

// One scripted intervention. The first control that matches, in the order they were added, decides
// about a request: `pass` is used up first, then `withhold`, `stall` and `hold` are looked at in
// that order, and with none of them set `response` is sent.
struct TestServer::Control
{
    QByteArray method; // empty: any
    QStringList pattern;
    bool stall = false;
    // Runs the route, then stalls the answer.
    bool withhold = false;
    // Keeps the request for releaseHeld().
    bool hold = false;
    // How many requests it acts on before it is removed. Only a positive number is counted down,
    // so -1 keeps it until clearControls(); a stall or a hold does not look at it.
    int times = -1;
    // Requests it lets through to the routes before it acts.
    int pass = 0;
    TestResponse response;
};

// What dispatch() needs to run the request later. The request is kept as a copy, since the HTTP
// server only lends its own for the length of the call.
struct TestServer::Held
{
    TestRequest request;
    QStringList segments;
    bool web = false;
    QHttpServerResponder responder;
    // The connection it came on: gone when the client went away meanwhile.
    QPointer<QTcpSocket> socket;
};

// Owns the connection while it is listed. Whoever takes it off the list releases the pointer to
// deleteLater(), because that may happen inside one of the socket's own signals.
struct TestServer::Socket
{
    qint64 userId = 0;
    std::unique_ptr<QWebSocket> ws;
};

TestServer::TestServer(QObject *parent)
    : QObject(parent)
{
    // Built-in routes come first in time, so whatever a test registers afterwards is found before
    // them.
    registerAllRoutes(*this);
}

TestServer::~TestServer()
{
    stop();
}

quint16 TestServer::start(quint16 port)
{
    // Already listening: the port asked for is ignored and the current one returned.
    if (m_http)
        return m_port;
    m_http = std::make_unique<TestHttpServer>(
        [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
            handle(request, std::move(responder));
        });
    // Connected before listening, so no upgraded connection can be missed.
    connect(m_http.get(), &QAbstractHttpServer::newWebSocketConnection, this, &TestServer::acceptSockets);
    // Port 0 lets the system choose a free one; a result of 0 means that listening failed.
    const quint16 chosen = m_http->listen(QHostAddress::LocalHost, port);
    if (chosen == 0) {
        // Leaves the server in the stopped state, so isRunning() is false and start() can be tried
        // again.
        m_http.reset();
        throw std::runtime_error("TestServer: cannot listen on 127.0.0.1:" + std::to_string(port));
    }
    m_port = chosen;
    return m_port;
}

// Lets go of the sockets and waiting responders before the listener they came from. Routes,
// controls, accounts and recorded requests stay, and so does m_port, which restart() relies on.
void TestServer::stop()
{
    dropAllSockets();
    m_stalled.clear();
    m_held.clear();
    m_delayed.clear();
    m_http.reset();
}

void TestServer::restart()
{
    // The same port again, so that addresses clients already hold go on working.
    const quint16 port = m_port;
    stop();
    start(port);
}

bool TestServer::isRunning() const
{
    return m_http != nullptr;
}

QUrl TestServer::origin() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

void TestServer::route(
    const QByteArray &method, const QString &pattern, TestAccess access, TestRouteHandler handler)
{
    // Newest first: a test's own handler stands in for the built-in one.
    m_routes.prepend(Route { method.toUpper(), splitPath(pattern), access, std::move(handler) });
}

void TestServer::webRoute(const QByteArray &method, const QString &pattern, TestRouteHandler handler)
{
    // Web routes are the paths outside "/api". They have a list of their own and ask for no login.
    m_webRoutes.prepend(
        Route { method.toUpper(), splitPath(pattern), TestAccess::Public, std::move(handler) });
}

// Takes over the responder, since the answer may have to wait: kNever keeps it until stop(), a
// positive delay parks it in m_delayed, and anything else is written at once.
void TestServer::answer(std::unique_ptr<QHttpServerResponder> responder, const TestResponse &response)
{
    if (response.delayMs == TestResponse::kNever) {
        m_stalled.push_back(std::move(responder));
        return;
    }
    if (response.delayMs <= 0) {
        reply(*responder, response);
        return;
    }
    // The bare pointer serves only to find the entry again when the timer fires; it is not
    // followed before the search has found it.
    QHttpServerResponder *waiting = responder.get();
    m_delayed.push_back(std::move(responder));
    QTimer::singleShot(response.delayMs, this, [this, waiting, response] {
        // Gone when the server stopped meanwhile.
        const auto it = std::find_if(m_delayed.begin(), m_delayed.end(),
            [waiting](const std::unique_ptr<QHttpServerResponder> &r) { return r.get() == waiting; });
        if (it == m_delayed.end())
            return;
        std::unique_ptr<QHttpServerResponder> taken = std::move(*it);
        // Off the list before writing, with `taken` keeping the responder alive until the answer
        // is out.
        m_delayed.erase(it);
        reply(*taken, response);
    });
}

void TestServer::onFrame(const QString &type, FrameHandler handler)
{
    // One handler per frame type: a second one replaces the first.
    m_frameHandlers.insert(type, std::move(handler));
}

TestServer::CreatedUser TestServer::createUser(const QString &username, const QString &password)
{
    TestUser &user = m_accounts.create(username, password);
    // The default name contains the id, which exists only once the account is made: id 5 becomes
    // "user5". The profile repeats the name, so both are changed together.
    if (username.isEmpty()) {
        user.username = QStringLiteral("user%1").arg(user.id);
        user.profile.insert(QStringLiteral("username"), user.username);
        user.profile.insert(QStringLiteral("handle"), user.username);
    }
    return CreatedUser { user.id, m_accounts.issueToken(user.id), user.username, user.password };
}

void TestServer::banUser(qint64 userId, const QString &reason, const QString &until)
{
    // An unknown id is ignored. The ban shows at the next login check or handshake; sockets
    // already open stay open.
    if (TestUser *user = m_accounts.find(userId)) {
        user->banned = true;
        user->banReason = reason;
        user->banUntil = until;
    }
}

void TestServer::setMaintenance(bool on)
{
    m_maintenance = on;
}

void TestServer::answerWith(
    const QString &pathPattern, int status, const QByteArray &body, int times, const QByteArray &method)
{
    Control control;
    control.method = method.toUpper();
    control.pattern = splitPath(pathPattern);
    control.times = times;
    control.response = TestResponse::raw(status, body);
    m_controls.append(control);
}

void TestServer::answerWithJson(
    const QString &pathPattern, int status, const QJsonValue &body, int times, const QByteArray &method)
{
    // Only the body is taken from the JSON answer; the status goes along separately.
    answerWith(pathPattern, status, TestResponse::json(body).body, times, method);
}

void TestServer::stall(const QString &pathPattern)
{
    Control control;
    control.pattern = splitPath(pathPattern);
    control.stall = true;
    m_controls.append(control);
}

void TestServer::stallAfter(const QString &pathPattern, int served)
{
    Control control;
    control.pattern = splitPath(pathPattern);
    control.stall = true;
    // With `served` at 2, the first two matching requests are answered as usual and those from the
    // third on stall.
    control.pass = served;
    m_controls.append(control);
}

void TestServer::failAfter(const QString &pathPattern, int served, int status)
{
    Control control;
    control.pattern = splitPath(pathPattern);
    control.pass = served;
    control.response = TestResponse::error(status, QStringLiteral("failed_on_purpose"));
    // `times` keeps its default, so once the served requests are used up the failure lasts until
    // clearControls().
    m_controls.append(control);
}

void TestServer::withholdAnswer(const QString &pathPattern, int times)
{
    Control control;
    control.pattern = splitPath(pathPattern);
    // The route still runs, so its changes take effect on the server while the client hears
    // nothing, as when an answer is lost on the way.
    control.withhold = true;
    control.times = times;
    m_controls.append(control);
}

int TestServer::stalledCount() const
{
    return int(m_stalled.size());
}

void TestServer::hold(const QString &pathPattern, const QByteArray &method)
{
    Control control;
    control.method = method.toUpper();
    control.pattern = splitPath(pathPattern);
    control.hold = true;
    m_controls.append(control);
}

void TestServer::releaseHeld(int index)
{
    // Indexes count the requests still held, oldest first. Releasing 0 moves the next one to 0.
    if (index < 0 || index >= int(m_held.size()))
        throw std::out_of_range("TestServer::releaseHeld: no held request at that index");
    std::unique_ptr<Held> held = std::move(m_held[size_t(index)]);
    m_held.erase(m_held.begin() + index);
    // A client that went away (its window closed, its request aborted) has
    // nobody to answer: writing would reach a deleted socket.
    if (!held->socket || held->socket->state() != QAbstractSocket::ConnectedState)
        return;
    // Skips the controls, or the same hold would catch the request again. Maintenance, login and
    // routes are judged as they stand now, not as they were on arrival.
    dispatch(held->request, held->segments, held->web, false, std::move(held->responder));
}

void TestServer::clearControls()
{
    // Requests already stalled or held are not affected by this.
    m_controls.clear();
}

void TestServer::setSocketsRefused(bool refused)
{
    m_socketsRefused = refused;
}

void TestServer::setAnswerPings(bool answer)
{
    m_answerPings = answer;
}

// The path is compared in its recorded form: decoded, without "/api" and without the query.
// Stalled and held requests count too.
int TestServer::requestCount(const QString &path) const
{
    int count = 0;
    for (const RecordedRequest &r : m_requests) {
        if (r.path == path)
            ++count;
    }
    return count;
}

// Adds up the bodies only, not the heads.
qint64 TestServer::bytesReceived(const QString &path) const
{
    qint64 bytes = 0;
    for (const RecordedRequest &r : m_requests) {
        if (r.path == path)
            bytes += r.body.size();
    }
    return bytes;
}

void TestServer::handle(const QHttpServerRequest &request, QHttpServerResponder &&responder)
{
    const QString encodedPath = request.url().path(QUrl::FullyEncoded);
    // The order of the tests and the slashes matter: "/api" alone and "/api/x" are REST paths,
    // while "/apix" goes to the web routes.
    if (encodedPath.startsWith(QLatin1String("/ws/"))) {
        handleSocketHandshake(request, std::move(responder));
    } else if (encodedPath == QLatin1String("/api") || encodedPath.startsWith(QLatin1String("/api/"))) {
        handleRest(request, std::move(responder), encodedPath.mid(4));
    } else {
        handleRest(request, std::move(responder), encodedPath, true);
    }
}

void TestServer::handleRest(
    const QHttpServerRequest &request, QHttpServerResponder &&responder, const QString &encodedPath, bool web)
{
    QStringList segments;
    // Split first, decoded after: an encoded slash, as in "a%2Fb", stays inside its segment and
    // can be one argument.
    for (const QString &segment : splitPath(encodedPath))
        segments.append(QUrl::fromPercentEncoding(segment.toUtf8()));

    TestRequest testRequest;
    testRequest.method = methodName(request.method());
    testRequest.path = u'/' + segments.join(u'/');
    testRequest.query = request.query();
    testRequest.headers = request.headers();
    testRequest.body = request.body();

    // Recorded before any control acts, so tests also see the requests that never reach a route.
    m_requests.append(RecordedRequest { testRequest.method, testRequest.path, testRequest.query,
        testRequest.header("Authorization"), testRequest.body, testRequest.headers });
    Q_EMIT requestReceived(testRequest.method, testRequest.path);

    bool withhold = false;
    for (qsizetype i = 0; i < m_controls.size(); ++i) {
        Control &control = m_controls[i];
        if (!control.method.isEmpty() && control.method != testRequest.method)
            continue;
        if (!matchPattern(control.pattern, segments))
            continue;
        // Counts down, then leaves the loop, so later controls do not see a request that this one
        // lets through.
        if (control.pass > 0) {
            --control.pass;
            break;
        }
        if (control.withhold) {
            withhold = true;
            // With `times` at 2 the second request brings it to 0 and removes the control. The
            // loop must end here, as `control` then refers to a removed entry.
            if (control.times > 0 && --control.times == 0)
                m_controls.removeAt(i);
            break;
        }
        if (control.stall) {
            // The responder is moved out, so nothing below may touch it: hence the return.
            m_stalled.push_back(std::make_unique<QHttpServerResponder>(std::move(responder)));
            return;
        }
        if (control.hold) {
            // Read before the responder is moved into the held entry; releaseHeld() uses it to
            // tell whether the client is still there.
            QPointer<QTcpSocket> socket(responder.socket());
            m_held.push_back(std::unique_ptr<Held>(
                new Held { testRequest, segments, web, std::move(responder), socket }));
            return;
        }
        // A copy, because removing the control below would destroy the response it refers to.
        const TestResponse response = control.response;
        if (control.times > 0 && --control.times == 0)
            m_controls.removeAt(i);
        reply(responder, response);
        return;
    }
    dispatch(testRequest, segments, web, withhold, std::move(responder));
}

void TestServer::dispatch(TestRequest &testRequest, const QStringList &segments, bool web, bool withhold,
    QHttpServerResponder &&responder)
{
    // "/app_init" stays reachable during maintenance, and so do the web routes.
    if (!web && m_maintenance && testRequest.path != QLatin1String("/app_init")) {
        reply(responder, TestResponse::error(503, QStringLiteral("MAINTENANCE")));
        return;
    }

    // Tells the two failures apart: a path known only under other methods gets 405, an unknown one
    // 404.
    bool pathKnown = false;
    for (const Route &route : std::as_const(web ? m_webRoutes : m_routes)) {
        const std::optional<QStringList> args = matchPattern(route.pattern, segments);
        if (!args)
            continue;
        pathKnown = true;
        // Goes on searching, as the same path may be registered again under the method wanted.
        if (route.method != testRequest.method)
            continue;
        testRequest.args = *args;
        const TestResponse denied = authorize(route.access, testRequest);
        // Status 0 is no HTTP status; authorize() uses it to say that the request may go on.
        if (denied.status != 0) {
            reply(responder, denied);
            return;
        }
        TestResponse response = route.handler(testRequest);
        // Set after the handler has run, so it overrides a delay the handler chose.
        if (withhold)
            response.delayMs = TestResponse::kNever;
        answer(std::make_unique<QHttpServerResponder>(std::move(responder)), response);
        return;
    }
    reply(responder,
        pathKnown ? TestResponse::error(405, QStringLiteral("method_not_allowed"))
                  : TestResponse::error(404, QStringLiteral("not_found")));
}

// Finds out who is calling, then decides whether they may. The caller is set for public routes as
// well, so their handlers can tell a logged-in user from a stranger.
TestResponse TestServer::authorize(TestAccess access, TestRequest &request)
{
    const QString token = bearerToken(request.header("Authorization"));
    qint64 userId = 0;
    const TestAccounts::TokenState state
        = token.isEmpty() ? TestAccounts::TokenState::Unknown : m_accounts.check(token, &userId);
    const TestUser *user = state == TestAccounts::TokenState::Valid ? m_accounts.find(userId) : nullptr;
    if (user) {
        request.userId = user->id;
        m_accounts.touch(token);
    }
    if (access == TestAccess::Public)
        return TestResponse::raw(0, {});

    // Comes before the general 401: a revoked token leaves `user` null too, and the client would
    // get the less exact code.
    if (state == TestAccounts::TokenState::Revoked)
        return TestResponse::error(401, QStringLiteral("SESSION_REVOKED"));
    if (!user)
        return TestResponse::error(401, QStringLiteral("unauthorized"));
    if (user->banned)
        return TestResponse::error(403, QStringLiteral("BANNED"), user->banDetails());
    return TestResponse::raw(0, {});
}

// The user a socket address belongs to, or nullopt to refuse it. "/ws/7" needs a valid token of
// user 7 in its query; a token of anyone else does not do, nor does that of a banned user.
std::optional<qint64> TestServer::socketUser(const QUrl &url) const
{
    if (m_socketsRefused)
        return std::nullopt;
    const QStringList segments = splitPath(url.path());
    if (segments.size() != 2 || segments.at(0) != QLatin1String("ws"))
        return std::nullopt;
    bool ok = false;
    const qint64 pathUser = segments.at(1).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    const QString token = QUrlQuery(url).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    qint64 tokenUser = 0;
    if (token.isEmpty() || m_accounts.check(token, &tokenUser) != TestAccounts::TokenState::Valid)
        return std::nullopt;
    const TestUser *user = m_accounts.find(tokenUser);
    if (!user || user->banned || tokenUser != pathUser)
        return std::nullopt;
    return pathUser;
}

void TestServer::handleSocketHandshake(const QHttpServerRequest &request, QHttpServerResponder &&responder)
{
    // socketUser() refuses in this case as well, but asking here first gives the client 503
    // instead of 401.
    if (m_socketsRefused) {
        reply(responder, TestResponse::error(503, QStringLiteral("unavailable")));
        return;
    }
    if (!socketUser(request.url())) {
        reply(responder, TestResponse::error(401, QStringLiteral("unauthorized")));
        return;
    }
    // Answering nothing lets the upgrade go on.
}

void TestServer::acceptSockets()
{
    while (m_http && m_http->hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> ws = m_http->nextPendingWebSocketConnection();
        if (!ws)
            break;
        // A refused handshake still arrives here: drop it.
        const std::optional<qint64> userId = socketUser(ws->requestUrl());
        if (!userId) {
            // It was never listed in m_sockets, so no socketAccepted or socketClosed is emitted
            // for it.
            ws->abort();
            ws.release()->deleteLater();
            continue;
        }
        // The handlers know the socket by its address, which stays the same when ownership moves
        // into m_sockets.
        QWebSocket *raw = ws.get();
        connect(raw, &QWebSocket::textMessageReceived, this,
            [this, raw](const QString &text) { onSocketText(raw, text); });
        connect(raw, &QWebSocket::disconnected, this, [this, raw] { onSocketGone(raw); });
        m_sockets.push_back(std::make_unique<Socket>(Socket { *userId, std::move(ws) }));
        ++m_socketsAccepted;
        Q_EMIT socketAccepted(*userId);
    }
}

void TestServer::onSocketText(QWebSocket *socket, const QString &text)
{
    qint64 from = 0;
    for (const auto &s : m_sockets) {
        if (s->ws.get() == socket)
            from = s->userId;
    }
    // A socket no longer listed has no user, so its text is dropped.
    if (from == 0)
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return;
    const QJsonObject frame = doc.object();
    // Recorded before it is handled, pings included. Text that is not a JSON object never gets
    // this far.
    m_frames.append({ from, frame });
    Q_EMIT frameReceived(from, frame);

    const QString type = frame.value(QLatin1String("type")).toString();
    if (type == QLatin1String("ping")) {
        if (m_answerPings) {
            socket->sendTextMessage(QString::fromUtf8(
                QJsonDocument(QJsonObject { { QStringLiteral("type"), QStringLiteral("pong") },
                                  { QStringLiteral("timestamp"), QDateTime::currentMSecsSinceEpoch() } })
                    .toJson(QJsonDocument::Compact)));
        }
        // A ping ends here whether answered or not; it reaches neither the frame handlers nor a
        // receiver.
        return;
    }
    if (auto handler = m_frameHandlers.constFind(type); handler != m_frameHandlers.constEnd()) {
        (*handler)(*this, from, frame);
        // A handler replaces the relay: what should reach others, it has to send itself.
        return;
    }
    // Default: relay to the receiver, marked with the sender.
    const QJsonValue receiver = frame.value(QLatin1String("receiver_id"));
    // A frame without a numeric receiver_id is only recorded.
    if (receiver.isDouble()) {
        QJsonObject relayed = frame;
        if (!relayed.contains(QLatin1String("sender_id")))
            relayed.insert(QStringLiteral("sender_id"), from);
        sendToUser(qint64(receiver.toDouble()), relayed);
    }
}

void TestServer::onSocketGone(QWebSocket *socket)
{
    for (auto it = m_sockets.begin(); it != m_sockets.end(); ++it) {
        if ((*it)->ws.get() != socket)
            continue;
        // Copied first, since erasing the entry destroys it. The signal comes last, so its
        // listeners already find the socket gone from the count.
        const qint64 userId = (*it)->userId;
        (*it)->ws.release()->deleteLater();
        m_sockets.erase(it);
        Q_EMIT socketClosed(userId);
        return;
    }
}

void TestServer::dropAllSockets()
{
    std::vector<std::unique_ptr<Socket>> sockets;
    // Emptied before any signal goes out, so listeners to socketClosed see no socket left.
    sockets.swap(m_sockets);
    for (auto &s : sockets) {
        // Aborting can emit disconnected, which would run onSocketGone(); the closing is reported
        // once, below.
        QObject::disconnect(s->ws.get(), nullptr, this, nullptr);
        s->ws->abort();
        s->ws.release()->deleteLater();
        Q_EMIT socketClosed(s->userId);
    }
}

// Without a user it counts all the sockets.
int TestServer::socketCount(std::optional<qint64> userId) const
{
    int count = 0;
    for (const auto &s : m_sockets) {
        if (!userId || s->userId == *userId)
            ++count;
    }
    return count;
}

int TestServer::sendToUser(qint64 userId, const QJsonObject &frame)
{
    return sendTextToUser(userId, QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

// Sends to each open connection of the user and returns how many there were, 0 when the user has
// none. The text goes out as it is, so it need not be JSON.
int TestServer::sendTextToUser(qint64 userId, const QString &text)
{
    int sent = 0;
    for (const auto &s : m_sockets) {
        if (s->userId == userId && s->ws->isValid()) {
            s->ws->sendTextMessage(text);
            ++sent;
        }
    }
    return sent;
}
