#pragma once

#include <QAbstractHttpServer>
#include <QHttpServerResponder>

#include <functional>

// The listening part of the test server: hands every request to one
// function. A request on the socket path that the function answers without
// writing anything is upgraded to a WebSocket (newWebSocketConnection);
// writing an answer refuses the handshake.
class TestHttpServer final : public QAbstractHttpServer
{
    Q_OBJECT
public:
    using Handler = std::function<void(const QHttpServerRequest &request, QHttpServerResponder &&responder)>;

    explicit TestHttpServer(Handler handler, QObject *parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    Handler m_handler;
};
