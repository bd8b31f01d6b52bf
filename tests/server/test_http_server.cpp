#include "server/test_http_server.h"

#include <QTcpSocket>

TestHttpServer::TestHttpServer(Handler handler, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_handler(std::move(handler))
{ }

bool TestHttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // QHttpServerResponder writes the head and the body apart: with Nagle's
    // algorithm the body then waits for the client's delayed ACK (40 ms on
    // Linux), which would dwarf every request a client makes in a row.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_handler(request, makeResponder(request, socket));
    return true;
}

void TestHttpServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}
