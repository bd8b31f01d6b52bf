/*
 * Keeps one WebSocket open for the saved user and hands its frames to subscribers through the
 * router. An attempt runs from connectIfSession over connectAs to openChannel, which reads the
 * token and opens the channel; errors, time-outs and failed writes meet in handleDisconnect, which
 * plans the next attempt with a growing delay. Received frames and the client's own connection
 * status share one inbox, so subscribers see them in order. Coroutines check a life guard after
 * they resume, and an open also checks its generation, because the object may be disposed or the
 * attempt replaced meanwhile.
 */
#include "core/net/socket_provider.h"

#include "core/async/clock.h"
#include "core/async/clock_timer.h"
#include "core/async/detach.h"
#include "core/core_log.h"
#include "core/net/frame_types.h"
#include "core/net/json_util.h"
#include "core/session/session.h"
#include "platform/connectivity.h"
#include "platform/incoming_call_ui.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QWebSocket>

#include <algorithm>
#include <cmath>

namespace {

// Socket error texts may quote the address, which carries the login token.
QString redacted(QString text)
{
    // The match ends at an ampersand, white space or a quote, so the rest of the message stays
    // readable: "token=abc&x=1" becomes "token=***&x=1".
    static const QRegularExpression token(QStringLiteral("token=[^&\\s\"']*"));
    return text.replace(token, QStringLiteral("token=***"));
}

// Seconds as a decimal number that always shows its fraction: "1.0", "2.35".
QString secondsText(int ms)
{
    QString text = QString::number(ms / 1000.0, 'g', 15);
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

ClockTimer *makeTimer(Clock &clock, QObject *parent, bool singleShot)
{
    ClockTimer *timer = clock.createTimer(parent);
    timer->setSingleShot(singleShot);
    return timer;
}

} // namespace

// Wires the timers and signals but opens nothing: connecting waits for start. Of the four timers
// only the ping timer repeats; the others are armed anew for each wait.
SocketProvider::SocketProvider(ServerConfig server, Preferences &preferences, SecureStore &secureStore,
    Clock &clock, Connectivity *connectivity, IncomingCallUi *callUi, SocketTimings timings, QObject *parent)
    : QObject(parent)
    , m_server(std::move(server))
    , m_preferences(preferences)
    , m_secureStore(secureStore)
    , m_connectivity(connectivity)
    , m_callUi(callUi)
    , m_clock(clock)
    , m_timings(timings)
    , m_random([] { return QRandomGenerator::global()->generateDouble(); })
    , m_reconnectTimer(makeTimer(clock, this, true))
    , m_pingTimer(makeTimer(clock, this, false))
    , m_pongTimer(makeTimer(clock, this, true))
    , m_handshakeTimer(makeTimer(clock, this, true))
{
    QObject::connect(&m_router, &FrameRouter::firstSubscribed, this, &SocketProvider::onFirstSubscriber);
    // Calls openChannel directly and not connectAs, which would set the attempt count back to 0
    // and so keep the delay from growing.
    QObject::connect(m_reconnectTimer, &ClockTimer::timeout, this, [this] {
        if (!m_disposed && m_state == SocketConnectionState::disconnected)
            detach(openChannel(), QStringLiteral("SocketProvider: reconnect"));
    });
    QObject::connect(m_pingTimer, &ClockTimer::timeout, this, &SocketProvider::sendPing);
    // sendPing arms this timer and any received frame stops it; if it fires, the server has been
    // silent since the ping.
    QObject::connect(
        m_pongTimer, &ClockTimer::timeout, this, [this] {
            qCWarning(lcCore).noquote()
                << "SocketProvider: Таймаут понга превышен. Разрыв соединения по неактивности.";
            handleDisconnect();
        });
    // Bounds the connecting phase, and with it the wait in send, when the server neither accepts
    // nor refuses.
    QObject::connect(m_handshakeTimer, &ClockTimer::timeout, this, [this] {
        if (m_channel && m_state == SocketConnectionState::connecting) {
            qCWarning(lcCore).noquote() << "SocketProvider: Рукопожатие WSS не завершилось вовремя.";
            handleDisconnect();
        }
    });
    if (m_connectivity)
        QObject::connect(
            m_connectivity, &Connectivity::changed, this, &SocketProvider::onConnectivityChanged);
}

void SocketProvider::start()
{
    if (m_started)
        return;
    m_started = true;
    detach(connectIfSession(), QStringLiteral("SocketProvider: connecting"));
}

SocketProvider::~SocketProvider()
{
    dispose();
}

// The source should give numbers from 0 to 1, as the default generator does; reconnectDelay maps
// them to the jitter.
void SocketProvider::setRandomSource(std::function<double()> random)
{
    m_random = std::move(random);
}

bool SocketProvider::isReconnectPending() const
{
    return m_reconnectTimer->isActive();
}

// Doubles the base delay per attempt up to the maximum, then shifts it by up to 15 percent either
// way. With a base of 1000 ms, a maximum above 8000 and attempt 3, d is 8000; r = 0 gives a jitter
// of -1200 and so 6800, r = 0.5 leaves 8000. The jitter comes after the cap, so the result can
// exceed maxDelayMs by that share; the minimum is applied last.
int SocketProvider::reconnectDelay(int attempt, double r, const SocketTimings &timings)
{
    const double base = double(timings.baseDelayMs) * std::pow(2.0, std::min(attempt, 40));
    // Capped while still a double, so a large power cannot overflow the int.
    const int d = int(std::min(base, double(timings.maxDelayMs)));
    const int jitter = int(r * 0.3 * d - 0.15 * d); // truncated toward zero
    return std::max(d + jitter, timings.minDelayMs);
}

void SocketProvider::onFirstSubscriber()
{
    // Subscriptions made before start are no reason to connect; start does that itself.
    if (m_disposed || !m_started)
        return;
    qCInfo(lcCore).noquote()
        << "SocketProvider: Обнаружена новая подписка на поток. Выполнение упреждающего подключения...";
    detach(connectIfSession(), QStringLiteral("SocketProvider: connecting"));
}

// Contains no co_await, so connectAs has already run when the caller gets the task back. A missing
// user id is the normal state before login and no error.
QCoro::Task<void> SocketProvider::connectIfSession()
{
    if (m_disposed)
        co_return;
    try {
        const std::optional<qint64> id = Session::read(m_preferences).myId;
        if (!id) {
            qCInfo(lcCore).noquote()
                << "SocketProvider: ID пользователя в настройках не найден. Сокет ожидает входа в систему.";
            co_return;
        }
        qCInfo(lcCore).noquote() << "SocketProvider: Найден сохраненный ID пользователя: "
                + QString::number(*id) + ". Запуск подключения...";
        connectAs(*id);
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "SocketProvider: Ошибка во время авто-подключения:" << e.what();
    }
}

void SocketProvider::connectAs(qint64 userId)
{
    if (m_disposed)
        return;
    // An attempt under way or an open channel for the same user is kept; another user, or a
    // disconnected state, starts a new attempt.
    if (m_userId == userId && m_state != SocketConnectionState::disconnected)
        return;
    m_userId = userId;
    m_attempts = 0;
    detach(openChannel(), QStringLiteral("SocketProvider: connecting"));
}

// Opens a channel for the current user in two stages: the state changes at once, the socket is
// made after the token was read. Success is reported later by onChannelOpen.
QCoro::Task<void> SocketProvider::openChannel()
{
    if (!m_userId || m_disposed)
        co_return;
    // Stopped so that a planned reconnect cannot start a second attempt beside this one.
    m_reconnectTimer->stop();
    stopHeartbeat();
    // Set before the first suspension, so that connectAs and send see the attempt while the token
    // is still being read.
    setConnectionState(SocketConnectionState::connecting);
    // If this open has generation 1 and disconnect raises the counter to 2 during the read, the
    // comparison fails on resuming and no socket is made.
    const quint64 generation = ++m_openGeneration;
    const qint64 userId = *m_userId;
    const LifeGuard self = m_lifetime.guard();
    try {
        const std::optional<QString> token = co_await m_secureStore.read(Session::kTokenKey);
        // Another open or a disconnect came while the token was read: that
        // one decides, this one is void.
        if (!self.alive() || generation != m_openGeneration)
            co_return;
        // No reconnect is planned here: a retry would not bring a token. The next attempt comes
        // from another trigger, such as send or the network's return.
        if (!token) {
            setConnectionState(SocketConnectionState::disconnected);
            qCWarning(lcCore).noquote() << "SocketProvider: JWT токен отсутствует. Подключение прервано.";
            co_return;
        }
        qCInfo(lcCore).noquote() << "SocketProvider: Инициализация WSS-канала для ID: "
                + QString::number(userId);
        // The old channel goes right before its replacement, so at most one is held in m_channel.
        closeChannel(false);
        auto *channel = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        m_channel = channel;
        // Each connection captures its channel, so a handler can compare it with m_channel and
        // ignore a replaced one.
        QObject::connect(channel, &QWebSocket::connected, this, [this, channel] { onChannelOpen(channel); });
        QObject::connect(
            channel, &QWebSocket::disconnected, this, [this, channel] { onChannelDone(channel); });
        QObject::connect(channel, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, channel] { onChannelError(channel); });
        QObject::connect(channel, &QWebSocket::textMessageReceived, this,
            [this, channel](const QString &text) { onText(channel, text); });
        QObject::connect(
            channel, &QWebSocket::binaryMessageReceived, this, [this, channel] { onBinary(channel); });
        m_handshakeTimer->start(m_timings.handshakeTimeoutMs);
        channel->open(m_server.socketUrl(userId, *token));
    } catch (const std::exception &e) {
        // The awaited read can throw after a newer open or a disconnect; its failure must not tear
        // down the newer attempt.
        if (!self.alive() || generation != m_openGeneration)
            co_return;
        qCWarning(lcCore).noquote() << "SocketProvider: Критическая ошибка при установке соединения:"
                                    << redacted(QString::fromUtf8(e.what()));
        handleDisconnect();
    }
}

void SocketProvider::onChannelOpen(QWebSocket *channel)
{
    if (channel != m_channel || m_disposed)
        return;
    m_handshakeTimer->stop();
    setConnectionState(SocketConnectionState::connected);
    // A completed handshake ends the series of failures, so the next loss starts again with the
    // shortest delay.
    m_attempts = 0;
    startHeartbeat();
    Q_EMIT connected();
}

// A failing socket may report both an error and a disconnect. The first report clears m_channel
// through handleDisconnect, so the second is not counted and one reconnect is planned.
void SocketProvider::onChannelError(QWebSocket *channel)
{
    if (channel != m_channel)
        return;
    qCWarning(lcCore).noquote() << "SocketProvider: Сбой в WSS канале:" << redacted(channel->errorString());
    handleDisconnect();
}

void SocketProvider::onChannelDone(QWebSocket *channel)
{
    if (channel != m_channel)
        return;
    qCWarning(lcCore).noquote() << "SocketProvider: Соединение закрыто удаленным хостом (onDone)";
    handleDisconnect();
}

void SocketProvider::onText(QWebSocket *channel, const QString &text)
{
    if (channel != m_channel || m_disposed)
        return;
    // Any frame is a sign of life, not only an answer to the ping.
    m_pongTimer->stop();
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // A malformed packet is dropped and the channel stays open; JSON that is not an object is
    // dropped without a log line.
    if (error.error != QJsonParseError::NoError) {
        qCWarning(lcCore).noquote() << "SocketProvider: Ошибка парсинга WS-пакета:" << error.errorString();
        return;
    }
    if (!doc.isObject())
        return;
    publish(doc.object());
}

// Binary frames carry nothing for the subscribers; they only show that the server is alive.
void SocketProvider::onBinary(QWebSocket *channel)
{
    if (channel != m_channel || m_disposed)
        return;
    m_pongTimer->stop();
}

// Acts only while disconnected, so a working channel survives a change of network kind. The new
// attempt replaces a waiting reconnect, since openChannel stops its timer.
void SocketProvider::onConnectivityChanged(const QStringList &kinds)
{
    if (!m_userId || m_disposed || !Connectivity::isOnline(kinds)
        || m_state != SocketConnectionState::disconnected)
        return;
    qCInfo(lcCore).noquote() << "SocketProvider: Сеть восстановлена. Немедленный форсированный реконнект...";
    m_attempts = 0;
    detach(connectIfSession(), QStringLiteral("SocketProvider: reconnecting"));
}

// The single place where the state changes. It also moves the gate on which send waits: closed
// while connecting, open in the two other states. After disposal the gate still opens, but nobody
// is notified.
void SocketProvider::setConnectionState(SocketConnectionState state)
{
    if (state == m_state)
        return;
    m_state = state;
    if (state == SocketConnectionState::connecting)
        m_attemptEnd.close();
    else
        m_attemptEnd.open();
    if (m_disposed)
        return;
    // Goes through the inbox like a server frame, so subscribers see it in order with the messages
    // around it. "connected" is false while connecting, too.
    publish(QJsonObject { { QStringLiteral("type"), QString(frame_type::kConnectionStatus) },
        { QStringLiteral("connected"), state == SocketConnectionState::connected } });
    Q_EMIT stateChanged(state);
    Q_EMIT changed();
}

// Common end of a lost or failed connection. The state is set first because the reconnect timer
// acts only when it finds it disconnected; the channel is aborted, as a dead link would not answer
// a closing handshake.
void SocketProvider::handleDisconnect()
{
    setConnectionState(SocketConnectionState::disconnected);
    stopHeartbeat();
    m_handshakeTimer->stop();
    closeChannel(false);
    scheduleReconnect();
}

void SocketProvider::scheduleReconnect()
{
    // After disconnect there is no user, and so no retry.
    if (!m_userId || m_disposed)
        return;
    m_reconnectTimer->stop();
    // Uses the count before it is raised: the first retry has exponent 0 and waits about the base
    // delay, while the log calls it attempt 1.
    const int delay = reconnectDelay(m_attempts, m_random(), m_timings);
    ++m_attempts;
    m_lastReconnectDelayMs = delay;
    qCInfo(lcCore).noquote() << "SocketProvider: Реконнект запланирован через " + secondsText(delay)
            + " сек. (Попытка " + QString::number(m_attempts) + ")";
    m_reconnectTimer->start(delay);
    Q_EMIT reconnectScheduled(delay);
}

void SocketProvider::startHeartbeat()
{
    // Clears a pong wait left from before; the first ping follows after one full interval.
    stopHeartbeat();
    m_pingTimer->start(m_timings.pingIntervalMs);
}

void SocketProvider::stopHeartbeat()
{
    m_pingTimer->stop();
    m_pongTimer->stop();
}

void SocketProvider::sendPing()
{
    if (!m_channel || m_state != SocketConnectionState::connected)
        return;
    const QJsonObject ping { { QStringLiteral("type"), QString(frame_type::kPing) },
        { QStringLiteral("timestamp"), m_clock.nowMs() } };
    if (!writeFrame(ping)) {
        qCWarning(lcCore).noquote() << "SocketProvider: Ошибка отправки пинга: the channel is not writable";
        handleDisconnect();
        return;
    }
    m_pongTimer->start(m_timings.pongTimeoutMs);
}

// True means the frame was handed to the socket, not that the server received it.
bool SocketProvider::writeFrame(const QJsonObject &frame)
{
    if (!m_channel || !m_channel->isValid())
        return false;
    const QString text = QString::fromUtf8(json::compact(frame));
    return m_channel->sendTextMessage(text) >= 0;
}

// Takes the frame by value because the coroutine can suspend and outlive the caller's object. When
// connected it writes at once, otherwise it starts or joins an attempt and writes after it.
// Nothing is queued for later: on false the caller still has the frame to deal with.
QCoro::Task<bool> SocketProvider::send(QJsonObject frame)
{
    if (m_channel && m_state == SocketConnectionState::connected) {
        if (writeFrame(frame))
            co_return true;
        qCWarning(lcCore).noquote() << "SocketProvider: Ошибка записи в сокет: the channel is not writable";
        // A channel that refuses a write is treated as lost, which also plans the reconnect.
        handleDisconnect();
        co_return false;
    }
    qCInfo(lcCore).noquote()
        << "SocketProvider: Невозможно отправить данные. Сокет не подключен. Запуск авто-подключения...";
    const LifeGuard self = m_lifetime.guard();
    co_await connectIfSession();
    // Wait for the attempt now under way to end one way or the other; the
    // handshake time-out bounds the wait.
    while (self.alive() && m_state == SocketConnectionState::connecting)
        co_await m_attemptEnd.wait();
    // The attempt may have ended in failure, so the state is checked again before writing.
    if (!self.alive() || !m_channel || m_state != SocketConnectionState::connected)
        co_return false;
    co_return writeFrame(frame);
}

// Ends the connection on purpose. Forgetting the user keeps scheduleReconnect and the network's
// return from connecting again, and the raised generation voids an open still reading its token.
// The saved id stays in the preferences, so a later send can connect anew.
void SocketProvider::disconnect()
{
    m_userId.reset();
    m_attempts = 0;
    ++m_openGeneration;
    m_reconnectTimer->stop();
    stopHeartbeat();
    m_handshakeTimer->stop();
    closeChannel(true);
    setConnectionState(SocketConnectionState::disconnected);
}

// Can be called repeatedly; the destructor calls it as well. The flag comes first so that the
// state change inside disconnect sends no frames or signals, and ending the lifetime makes
// suspended coroutines return when they resume.
void SocketProvider::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_lifetime.end();
    if (m_connectivity)
        QObject::disconnect(m_connectivity, nullptr, this, nullptr);
    disconnect();
    m_inbox.clear();
    m_attemptEnd.open();
}

void SocketProvider::closeChannel(bool graceful)
{
    if (!m_channel)
        return;
    QWebSocket *channel = m_channel;
    m_channel = nullptr;
    // Detached first: whatever the old channel still reports is not ours.
    QObject::disconnect(channel, nullptr, this, nullptr);
    // A closing handshake makes sense only on an open connection; in other states the socket is
    // dropped at once.
    if (graceful && channel->state() == QAbstractSocket::ConnectedState)
        channel->close();
    else
        channel->abort();
    // Deferred because this can run inside a signal of that same channel.
    channel->deleteLater();
}

// Appends the frame and starts a drain if none is running. A frame published from within a
// handler, or while the call screens are closing, just joins the queue, which keeps the order.
void SocketProvider::publish(QJsonObject frame)
{
    if (m_disposed)
        return;
    m_inbox.push_back(std::move(frame));
    if (!m_draining)
        detach(drainInbox(), QStringLiteral("SocketProvider: handing out frames"));
}

// Routes the queued frames one by one until the inbox is empty. A hang-up holds back the frames
// behind it until the native call screens have ended or failed to.
QCoro::Task<void> SocketProvider::drainInbox()
{
    m_draining = true;
    const LifeGuard self = m_lifetime.guard();
    while (!m_inbox.empty()) {
        // Taken out before routing, because handlers may publish and so change the inbox
        // meanwhile.
        const QJsonObject frame = std::move(m_inbox.front());
        m_inbox.pop_front();
        if (m_callUi && frame.value(QLatin1String("type")).toString() == frame_type::kCallHangup) {
            // The native call screen goes first; its failure must not keep
            // the frame from the subscribers.
            try {
                co_await m_callUi->endAllCalls();
            } catch (const std::exception &e) {
                if (self.alive())
                    qCWarning(lcCore).noquote()
                        << "SocketProvider: ending the native call screens failed:" << e.what();
            }
            if (!self.alive())
                co_return;
        }
        // A handler may dispose of this object, hence the check right after it, before the members
        // are used again.
        m_router.route(frame);
        if (!self.alive())
            co_return;
    }
    m_inbox.clear();
    // Cleared only once the loop is done, so that the next publish starts a new drain and no two
    // run at once.
    m_draining = false;
}
