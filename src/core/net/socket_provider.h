#pragma once

#include "core/async/latch.h"
#include "core/async/lifetime.h"
#include "core/net/frame_router.h"
#include "core/net/server_config.h"
#include "core/net/socket_connection_state.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

class Clock;
class ClockTimer;
class Connectivity;
class IncomingCallUi;
class Preferences;
class QWebSocket;
class SecureStore;

// Timers of the socket. Tests shorten them; the client runs the defaults.
struct SocketTimings
{
    int pingIntervalMs = 15000; // keep-alive ping
    int pongTimeoutMs = 8000; // wait for any frame after a ping
    int baseDelayMs = 1000; // first reconnect delay before jitter
    int minDelayMs = 1000; // floor of every reconnect delay
    int maxDelayMs = 30000; // cap of the back-off before jitter
    int handshakeTimeoutMs = 15000; // an opening handshake that hangs counts as failed
};

// Owns the one WebSocket to the server: connects as the signed-in user,
// keeps the channel alive with a ping and a wait for any frame, reconnects
// with exponential back-off and jitter (and at once when the network comes
// back), and hands every frame to the subscribers of its frame router.
//
// The channel counts as connected only once its handshake completed; events
// of a channel that is no longer the current one are ignored.
class SocketProvider : public QObject
{
    Q_OBJECT
public:
    SocketProvider(ServerConfig server, Preferences &preferences, SecureStore &secureStore, Clock &clock,
        Connectivity *connectivity, IncomingCallUi *callUi, SocketTimings timings = {},
        QObject *parent = nullptr);
    ~SocketProvider() override;

    SocketConnectionState state() const { return m_state; }
    std::optional<qint64> userId() const { return m_userId; }
    int attemptCount() const { return m_attempts; }
    bool isDisposed() const { return m_disposed; }
    const SocketTimings &timings() const { return m_timings; }
    // Where subscribers take every decoded server frame and the local
    // "connection_status" events; the first subscriber makes the socket
    // connect when a user is signed in.
    FrameRouter &frames() { return m_router; }

    // Uniform doubles in [0, 1) for the jitter.
    void setRandomSource(std::function<double()> random);
    // The delay of the reconnect scheduled last, in ms (0 before any).
    int lastReconnectDelayMs() const { return m_lastReconnectDelayMs; }
    bool isReconnectPending() const;

    // The wait before reconnect attempt `attempt` (0-based) with the jitter
    // drawn as `r` in [0, 1).
    static int reconnectDelay(int attempt, double r, const SocketTimings &timings);

    // Begins the provider's work: connects at once when a user is signed in,
    // and again whenever a first subscriber of its frames appears. Until
    // then the provider stays idle. Starting again does nothing.
    void start();
    bool isStarted() const { return m_started; }

    // Connects as the user stored in "myId", when there is one.
    QCoro::Task<void> connectIfSession();
    // Connects as this user unless already connecting or connected as them.
    void connectAs(qint64 userId);
    // Writes a frame; when not connected, connects first and writes once the
    // attempt is through. True when the frame was written.
    QCoro::Task<bool> send(QJsonObject frame);
    // Closes the channel and stays disconnected (the user id is cleared).
    void disconnect();
    // Ends everything for good: nothing reconnects or is published afterwards.
    void dispose();

Q_SIGNALS:
    // The moment a channel's handshake completed.
    void connected();
    void stateChanged(SocketConnectionState state);
    // A reconnect was scheduled after this many ms.
    void reconnectScheduled(int delayMs);
    // Change notification for listeners of the state holder.
    void changed();

private:
    QCoro::Task<void> openChannel();
    void onChannelOpen(QWebSocket *channel);
    void onChannelError(QWebSocket *channel);
    void onChannelDone(QWebSocket *channel);
    void onText(QWebSocket *channel, const QString &text);
    void onBinary(QWebSocket *channel);
    void onConnectivityChanged(const QStringList &kinds);
    void setConnectionState(SocketConnectionState state);
    void handleDisconnect();
    void scheduleReconnect();
    void startHeartbeat();
    void stopHeartbeat();
    void sendPing();
    bool writeFrame(const QJsonObject &frame);
    void closeChannel(bool graceful);
    void publish(QJsonObject frame);
    QCoro::Task<void> drainInbox();
    void onFirstSubscriber();

    ServerConfig m_server;
    Preferences &m_preferences;
    bool m_started = false;
    SecureStore &m_secureStore;
    QPointer<Connectivity> m_connectivity;
    IncomingCallUi *m_callUi = nullptr;
    Clock &m_clock;
    SocketTimings m_timings;
    std::function<double()> m_random;

    QWebSocket *m_channel = nullptr;
    std::optional<qint64> m_userId;
    SocketConnectionState m_state = SocketConnectionState::disconnected;
    int m_attempts = 0;
    int m_lastReconnectDelayMs = 0;
    quint64 m_openGeneration = 0; // a newer open or a disconnect supersedes older opens
    bool m_disposed = false;

    ClockTimer *m_reconnectTimer = nullptr;
    ClockTimer *m_pingTimer = nullptr;
    ClockTimer *m_pongTimer = nullptr;
    ClockTimer *m_handshakeTimer = nullptr;
    FrameRouter m_router;

    // Frames wait here while an earlier one is being handled, so that
    // subscribers see them in arrival order.
    std::deque<QJsonObject> m_inbox;
    bool m_draining = false;
    // Closed while a connect attempt runs; writers wait at it. Opened
    // directly, not through a queued signal, so a provider that goes away
    // still wakes them.
    Latch m_attemptEnd;
    Lifetime m_lifetime;
};
