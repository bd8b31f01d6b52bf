#pragma once

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>
#include <QJsonValue>

#include <functional>

class ApiClient;
class QTcpSocket;
struct ApiUpload;

// A run of multipart uploads to the API server over one keep-alive HTTP/1.1
// connection of our own, with Nagle's algorithm off. Qt's HTTP client writes
// a body in 16 KiB pieces on a socket it offers no way to set TCP_NODELAY on:
// the last piece of every request then waits for the server's delayed ACK
// (about 40 ms), which for 512 KiB chunks costs most of the transfer time.
//
// Everything else is ApiClient's: the address under its base, the login
// header from its key store, its time-outs on its clock, the TLS defaults it
// uses (the system's trust store, peer and host name verified), and the
// decoding and error mapping of the answer (ApiClient::answerOf). Redirects
// are not followed: a 3xx fails as a status. Requests go one at a time.
class UploadConnection : public QObject
{
    Q_OBJECT
public:
    explicit UploadConnection(ApiClient &api, QObject *parent = nullptr);
    ~UploadConnection() override;
    UploadConnection(const UploadConnection &) = delete;
    UploadConnection &operator=(const UploadConnection &) = delete;

    // POST `path` (under the base address) as ApiClient::upload sends it, and
    // its answer as ApiClient::upload gives it; throws ApiError likewise: a
    // connection that fails or closes before the whole answer came, and an
    // answer that is no HTTP, are Network failures (status 0). A kept
    // connection the server closed meanwhile is reopened once, only when
    // nothing of an answer arrived on it.
    QCoro::Task<QJsonValue> upload(QString path, ApiUpload upload);

private:
    struct Exchange;
    struct Answer;

    QCoro::Task<Answer> exchange(QByteArray request, qint64 bodyOffset, qint64 bodySize,
        std::function<void(qint64, qint64)> onProgress, bool &nothingArrived);
    void dropSocket();

    QPointer<ApiClient> m_api;
    QTcpSocket *m_socket = nullptr;
};
