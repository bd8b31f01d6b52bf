/*
 * Sends a file as a multipart/form-data POST over a raw TCP or TLS socket and keeps that socket
 * for the next upload when the answer allows it. upload() builds the whole request in memory,
 * reuses or opens m_socket and awaits exchange(), which writes the bytes and gathers the answer.
 * Socket signals feed an Exchange, which parses everything received so far until the answer is
 * complete or bad, then wakes the coroutine through a latch. ApiClient's answerOf() turns the
 * answer into the return value. Uploads on one object must run one after another: they share
 * m_socket, and exchange() takes all arriving bytes as its own answer.
 */
#include "core/net/upload_connection.h"

#include "core/async/clock.h"
#include "core/async/clock_timer.h"
#include "core/async/latch.h"
#include "core/net/api_client.h"
#include "core/net/api_error.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace {

// Larger heads or answer bodies are no answer of this server to a chunk.
constexpr qsizetype kMaxHead = 64 * 1024;
// Bounds the memory an answer can take, however its length is given: the sum of the chunks, a
// Content-Length, or the bytes up to the close.
constexpr qsizetype kMaxBody = 16 * 1024 * 1024;

// The Network kind matters beyond the text: upload() tries again only after errors of this kind.
ApiError networkError(const QString &why)
{
    return ApiError(ApiError::Kind::Network, 0, {}, QStringLiteral("UploadConnection: ") + why);
}

// As ApiClient's multipart headers: a quote or a line break in a name would
// end the header early.
QByteArray headerSafe(QString name)
{
    // One character is swapped for one, so `a"b.png` is sent as `a_b.png`.
    for (QChar &c : name) {
        if (c == u'"' || c == u'\r' || c == u'\n' || c == u'\\')
            c = u'_';
    }
    return name.toUtf8();
}

struct Parsed
{
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    bool keepAlive = true;
};

// NeedMore asks for another try with more bytes; Bad is final, since further bytes cannot mend the
// answer.
enum class ParseState { NeedMore, Done, Bad };

// Gives no value for empty text, non-digits, negative numbers and numbers too large for 64 bits;
// zero is accepted.
std::optional<qint64> decimal(const QByteArray &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    if (!ok || value < 0)
        return std::nullopt;
    return value;
}

// The body of a chunked answer starting at `at`; NeedMore until its last
// chunk and trailers are in.
ParseState parseChunked(const QByteArray &data, qsizetype at, QByteArray &body, qsizetype &end)
{
    // For "5\r\nhello\r\n0\r\n\r\n" from 0, the first size line ends at 1, the data spans 3 to 7
    // and the next size line starts at 10. Its zero size leads to the empty trailer line at 13, so
    // `end` becomes 15.
    for (;;) {
        const qsizetype lineEnd = data.indexOf("\r\n", at);
        if (lineEnd < 0)
            return data.size() - at > 1024 ? ParseState::Bad : ParseState::NeedMore;
        QByteArray sizeText = data.mid(at, lineEnd - at);
        // A size line may carry an extension after a semicolon: "1a;x=y" is cut to "1a", which is
        // 26 bytes in hexadecimal.
        if (const qsizetype extension = sizeText.indexOf(';'); extension >= 0)
            sizeText.truncate(extension);
        sizeText = sizeText.trimmed();
        bool ok = false;
        const qint64 size = sizeText.toLongLong(&ok, 16);
        // The size is checked alone before it is added to the body's length, so a huge value
        // cannot overflow the sum.
        if (!ok || sizeText.isEmpty() || size < 0 || size > kMaxBody || body.size() + size > kMaxBody)
            return ParseState::Bad;
        at = lineEnd + 2;
        if (size == 0) {
            // Trailers, each a line, up to an empty line.
            for (;;) {
                const qsizetype trailerEnd = data.indexOf("\r\n", at);
                if (trailerEnd < 0)
                    return data.size() - at > kMaxHead ? ParseState::Bad : ParseState::NeedMore;
                const bool last = trailerEnd == at;
                at = trailerEnd + 2;
                if (last) {
                    end = at;
                    return ParseState::Done;
                }
            }
        }
        // Waits for the chunk's data and its closing line break together; the check below may then
        // read both bytes.
        if (data.size() < at + size + 2)
            return ParseState::NeedMore;
        if (data.mid(at + size, 2) != "\r\n")
            return ParseState::Bad;
        body.append(data.mid(at, size));
        at += size + 2;
    }
}

// One HTTP/1.x answer at the start of `data`, after any 1xx ones. `closed`:
// the server has closed, so what came is all there is.
ParseState parseAnswer(const QByteArray &data, bool closed, Parsed &out, qsizetype &consumed)
{
    qsizetype at = 0;
    // Goes round once per answer head. Only interim 1xx answers lead to another round, with `at`
    // moved past their head.
    for (;;) {
        const qsizetype headEnd = data.indexOf("\r\n\r\n", at);
        if (headEnd < 0) {
            // Without this limit a server that sends no blank line would make the buffer grow for
            // as long as it keeps sending.
            if (data.size() - at > kMaxHead)
                return ParseState::Bad;
            return closed ? ParseState::Bad : ParseState::NeedMore;
        }
        if (headEnd - at > kMaxHead)
            return ParseState::Bad;
        const QList<QByteArray> lines = data.mid(at, headEnd - at).split('\n');
        const QByteArray statusLine = lines.first().trimmed();
        // "HTTP/1.1 200 OK": the version, three digits, an optional reason.
        if (!statusLine.startsWith("HTTP/1.") || statusLine.size() < 12 || statusLine.at(8) != ' '
            || (statusLine.size() > 12 && statusLine.at(12) != ' '))
            return ParseState::Bad;
        const std::optional<qint64> status = decimal(statusLine.mid(9, 3));
        if (!status || *status < 100 || *status > 599)
            return ParseState::Bad;
        const bool http10 = statusLine.startsWith("HTTP/1.0");

        // Made anew for each head and each call, so neither the headers of an interim answer nor
        // the chunks of an earlier, incomplete try are carried over. `out` is written only when
        // the answer is complete.
        Parsed parsed;
        parsed.status = int(*status);
        std::optional<qint64> contentLength;
        bool chunked = false;
        bool otherCoding = false;
        bool closeAsked = false;
        bool keepAliveAsked = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                return ParseState::Bad;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                const std::optional<qint64> length = decimal(value);
                // A repeated Content-Length is accepted when the values agree. With 10 and then 12
                // the end of the body would be ambiguous, so the answer is refused.
                if (!length || (contentLength && *contentLength != *length))
                    return ParseState::Bad;
                contentLength = length;
            } else if (name == "transfer-encoding") {
                const QList<QByteArray> codings = value.toLower().split(',');
                // Only the last coding decides where the body ends. If it is not "chunked", any
                // Content-Length is ignored and the body runs until the server closes.
                chunked = codings.last().trimmed() == "chunked";
                otherCoding = !chunked;
            } else if (name == "connection") {
                for (const QByteArray &token : value.toLower().split(',')) {
                    closeAsked = closeAsked || token.trimmed() == "close";
                    keepAliveAsked = keepAliveAsked || token.trimmed() == "keep-alive";
                }
            } else if (name == "content-type") {
                parsed.contentType = value;
            }
        }
        at = headEnd + 4;
        if (parsed.status == 101)
            return ParseState::Bad; // no upgrade was asked for
        if (parsed.status < 200)
            continue; // an interim answer; the real one follows
        // HTTP/1.1 keeps the connection unless "close" is sent, HTTP/1.0 drops it unless
        // "keep-alive" is sent; "close" wins when both appear.
        parsed.keepAlive = !closeAsked && (!http10 || keepAliveAsked);

        // These statuses have no body, whatever the headers say; waiting for one would last until
        // the time-out.
        if (parsed.status == 204 || parsed.status == 304) {
            consumed = at;
        } else if (chunked) {
            qsizetype end = 0;
            const ParseState state = parseChunked(data, at, parsed.body, end);
            if (state == ParseState::NeedMore && closed)
                return ParseState::Bad;
            if (state != ParseState::Done)
                return state;
            consumed = end;
        } else if (contentLength && !otherCoding) {
            if (*contentLength > kMaxBody)
                return ParseState::Bad;
            // With a length of 10 and 6 bytes here, an open connection means waiting, while a
            // closed one means the answer was cut short.
            if (data.size() - at < *contentLength)
                return closed ? ParseState::Bad : ParseState::NeedMore;
            parsed.body = data.mid(at, *contentLength);
            consumed = at + *contentLength;
        } else {
            // Delimited by the server closing the connection.
            if (data.size() - at > kMaxBody)
                return ParseState::Bad;
            if (!closed)
                return ParseState::NeedMore;
            parsed.body = data.mid(at);
            parsed.keepAlive = false;
            consumed = data.size();
        }
        out = std::move(parsed);
        return ParseState::Done;
    }
}

} // namespace

// The outcome handed from exchange() to upload(). Its keepAlive is stricter than the parser's: it
// also requires that no bytes were left over.
struct UploadConnection::Answer
{
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    bool keepAlive = true;
};

// The state shared by the signal handlers of one exchange. The first outcome wins: once `finished`
// is set, exactly one of `answer` and `error` holds a value, and later signals change nothing.
struct UploadConnection::Exchange
{
    Latch done { false };
    QByteArray received;
    std::optional<Answer> answer;
    std::optional<ApiError> error;
    bool finished = false;
    // Must be set before end() can run, as the queued call that opens the latch is delivered
    // through it.
    QObject *context = nullptr;

    // The waiting coroutine resumes from the event loop, never inside one of
    // the socket's signals: it may drop or reuse the socket.
    void end()
    {
        finished = true;
        QMetaObject::invokeMethod(
            context, [this] { done.open(); }, Qt::QueuedConnection);
    }
    void fail(ApiError e)
    {
        if (finished)
            return;
        error = std::move(e);
        end();
    }
    // Reads what is there; true once the exchange is over.
    bool take(bool closed)
    {
        if (finished)
            return true;
        Parsed parsed;
        qsizetype consumed = 0;
        // Parses from the first byte each time, so `received` must keep everything that came. If
        // the server closed without sending a byte, the result is Bad and hence a Network error,
        // which lets upload() retry on a kept connection.
        switch (parseAnswer(received, closed, parsed, consumed)) {
        case ParseState::NeedMore:
            return false;
        case ParseState::Bad:
            fail(networkError(QStringLiteral("the server's answer is not HTTP")));
            return true;
        case ParseState::Done:
            // Bytes past the answer belong to nothing that was asked.
            answer = Answer { parsed.status, parsed.contentType, parsed.body,
                parsed.keepAlive && consumed == received.size() };
            end();
            return true;
        }
        return true;
    }
};

UploadConnection::UploadConnection(ApiClient &api, QObject *parent)
    : QObject(parent)
    , m_api(&api)
{ }

UploadConnection::~UploadConnection()
{
    dropSocket();
}

// Closes at once, discarding unsent bytes. Clearing m_socket makes the next round or upload open a
// new connection; calling this without a socket does nothing.
void UploadConnection::dropSocket()
{
    if (!m_socket)
        return;
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
}

QCoro::Task<QJsonValue> UploadConnection::upload(QString path, ApiUpload upload)
{
    if (!m_api)
        throw ApiError(ApiError::Kind::Cancelled, 0, {}, QStringLiteral("ApiClient: closed"));
    // A missing slash is added, so "files" and "/files" give the same address.
    const QUrl url(m_api->baseAddress() + (path.startsWith(u'/') ? path : u'/' + path));
    const bool secure = url.scheme() == QLatin1StringView("https");
    if (!url.isValid() || (!secure && url.scheme() != QLatin1StringView("http")) || url.host().isEmpty())
        throw ApiError(ApiError::Kind::InvalidRequest, 0, {},
            QStringLiteral("UploadConnection: only http and https addresses are supported"));

    // Serves only as a container for headers: the ones sent are read back from what onRequest()
    // returns. The client may be destroyed during that wait, hence the second check of m_api.
    QNetworkRequest headers(url);
    for (const auto &[name, value] : std::as_const(upload.headers))
        headers.setRawHeader(name, value);
    headers = co_await m_api->onRequest(std::move(headers));
    if (!m_api)
        throw ApiError(ApiError::Kind::Cancelled, 0, {}, QStringLiteral("ApiClient: closed"));

    QByteArray data = upload.data;
    QString fileName = upload.fileName;
    if (fileName.isEmpty())
        fileName = QFileInfo(upload.filePath).fileName();
    // Bytes given in `data` take precedence; the file is read only when there are none. It is
    // loaded whole, because the request is sent as one buffer.
    if (data.isEmpty() && !upload.filePath.isEmpty()) {
        QFile file(upload.filePath);
        if (!file.open(QIODevice::ReadOnly))
            throw networkError(QStringLiteral("the file to upload cannot be read: ") + file.errorString());
        data = file.readAll();
    }

    // The form as QHttpMultiPart lays it out: the text fields, then the file.
    QByteArray boundary = "velmora-";
    // Four random 32-bit numbers, each padded to 8 hex digits (0x1f becomes "0000001f"), give a
    // boundary that is practically certain not to occur in the file. With its prefix it has 40
    // characters.
    for (int i = 0; i < 4; ++i)
        boundary += QByteArray::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, '0');
    QByteArray before;
    for (const auto &[name, value] : std::as_const(upload.fields)) {
        before += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + headerSafe(name)
            + "\"\r\n\r\n" + value.toUtf8() + "\r\n";
    }
    before += "--" + boundary + "\r\nContent-Type: " + upload.contentType
        + "\r\nContent-Disposition: form-data; name=\"" + headerSafe(upload.field) + "\"; filename=\""
        + headerSafe(fileName) + "\"\r\n\r\n";
    const QByteArray after = "\r\n--" + boundary + "--\r\n";
    // Must equal the bytes appended after the head, since it is sent as Content-Length. With 200
    // bytes before the file, 1000 in it and the 48 of the closing boundary, it is 1248.
    const qint64 bodySize = before.size() + data.size() + after.size();

    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    // QUrl gives an IPv6 host without brackets, so "::1" with port 8080 must become "[::1]:8080".
    // The port is -1, and left out, when the address names none.
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() >= 0)
        host += ':' + QByteArray::number(url.port());
    QByteArray request = "POST " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    const QList<QByteArray> names = headers.rawHeaderList();
    for (const QByteArray &name : names)
        request += name + ": " + headers.rawHeader(name) + "\r\n";
    request += "Content-Type: multipart/form-data; boundary=\"" + boundary
        + "\"\r\nContent-Length: " + QByteArray::number(bodySize) + "\r\nConnection: keep-alive\r\n\r\n";
    // Taken while `request` holds only the head; exchange() subtracts it so that progress counts
    // body bytes alone.
    const qint64 bodyOffset = request.size();
    request.reserve(request.size() + bodySize);
    request += before;
    request += data;
    request += after;
    data.clear();

    std::optional<Answer> answer;
    // Runs at most twice: once on a kept connection and, if that gives no answer, once on a new
    // one. `request` stays intact for the second round.
    for (int round = 0; !answer; ++round) {
        // Must be noted before a new socket is opened, because the retry below depends on whether
        // this round began on a kept connection.
        const bool reused = m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
        if (!reused) {
            dropSocket();
            if (secure) {
                if (!QSslSocket::supportsSsl())
                    throw networkError(QStringLiteral("TLS is not available"));
                auto *socket = new QSslSocket(this);
                // The system's trust store and host name check, as for every
                // request of ApiClient; only the protocol is pinned to HTTP/1.1.
                QSslConfiguration configuration = socket->sslConfiguration();
                configuration.setAllowedNextProtocols({ QByteArray(QSslConfiguration::NextProtocolHttp1_1) });
                socket->setSslConfiguration(configuration);
                m_socket = socket;
            } else {
                m_socket = new QTcpSocket(this);
            }
            QTcpSocket *socket = m_socket;
            // The option needs an existing system socket, so it is set on connecting. It turns off
            // the delay that gathers small writes.
            connect(socket, &QAbstractSocket::connected, this,
                [socket] { socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
            if (secure)
                static_cast<QSslSocket *>(socket)->connectToHostEncrypted(url.host(), quint16(url.port(443)));
            else
                socket->connectToHost(url.host(), quint16(url.port(80)));
        }
        bool nothingArrived = false;
        std::optional<ApiError> failure;
        try {
            answer = co_await exchange(request, bodyOffset, bodySize, upload.onProgress, nothingArrived);
        } catch (const ApiError &e) {
            failure = e;
        }
        if (failure) {
            dropSocket();
            // A kept connection may have been closed by the server while it
            // idled; one that gave no answer at all is worth one new try.
            if (failure->kind() == ApiError::Kind::Network && reused && nothingArrived && round == 0)
                continue;
            throw *failure;
        }
    }
    // Otherwise the socket stays open in m_socket for the next upload.
    if (!answer->keepAlive)
        dropSocket();
    if (!m_api)
        throw ApiError(ApiError::Kind::Cancelled, 0, {}, QStringLiteral("ApiClient: closed"));
    // An HTTP error status such as 500 is a complete answer, not a failed exchange, so it also
    // arrives here.
    co_return co_await m_api->answerOf(
        answer->status, answer->body, QString::fromLatin1(answer->contentType));
}

// Returns a complete answer or throws an ApiError. `nothingArrived` is set in both cases, and the
// caller's variable must outlive the wait.
QCoro::Task<UploadConnection::Answer> UploadConnection::exchange(QByteArray request, qint64 bodyOffset,
    qint64 bodySize, std::function<void(qint64, qint64)> onProgress, bool &nothingArrived)
{
    QTcpSocket *socket = m_socket;
    // Receiver of all connections below and parent of the timer. It dies with this coroutine,
    // which cuts off handlers that refer to its local variables.
    QObject context;
    Exchange state;
    state.context = &context;

    // One timer for both time-outs, as ApiClient's: the connect time-out
    // until bytes first move, then the receive time-out between movements.
    ClockTimer *timer = m_api->clock().createTimer(&context);
    timer->setSingleShot(true);
    const int receiveMs = m_api->receiveTimeoutMs();
    // The failure is recorded before abort(), which emits disconnected at once; that handler then
    // finds the exchange finished and leaves the time-out error in place.
    connect(timer, &ClockTimer::timeout, &context, [&state, socket] {
        state.fail(ApiError(
            ApiError::Kind::Timeout, 0, {}, QStringLiteral("ApiClient: no answer within the time-out")));
        socket->abort();
    });
    connect(m_api.data(), &QObject::destroyed, &context, [&state, socket] {
        state.fail(ApiError(ApiError::Kind::Cancelled, 0, {}, QStringLiteral("ApiClient: closed")));
        socket->abort();
    });
    connect(socket, &QIODevice::readyRead, &context, [&state, socket, timer, receiveMs] {
        if (state.finished)
            return;
        state.received += socket->readAll();
        timer->start(receiveMs);
        state.take(false);
    });
    // Starts at zero in each exchange, so progress begins again on a retry. With a head of 300
    // bytes and a body of 1248, 200 written bytes report 0, 1000 report 700 and 1548 report 1248.
    qint64 written = 0;
    connect(socket, &QIODevice::bytesWritten, &context,
        [&state, &written, timer, receiveMs, bodyOffset, bodySize, onProgress](qint64 bytes) {
            if (state.finished)
                return;
            written += bytes;
            timer->start(receiveMs);
            if (onProgress)
                onProgress(std::clamp(written - bodyOffset, qint64(0), bodySize), bodySize);
        });
    // Reads the remaining bytes first, as the end of the answer may arrive together with the
    // close. For a body without a stated length, the close itself completes the answer.
    auto closed = [&state, socket] {
        if (state.finished)
            return;
        state.received += socket->readAll();
        if (!state.take(true))
            state.fail(networkError(QStringLiteral("the connection closed before the whole answer came")));
    };
    connect(socket, &QAbstractSocket::disconnected, &context, closed);
    // Qt reports a close by the server as an error before it emits disconnected, so a complete
    // answer must be looked for here too.
    connect(socket, &QAbstractSocket::errorOccurred, &context, [&state, socket, closed] {
        if (state.finished)
            return;
        state.received += socket->readAll();
        if (!state.take(true))
            state.fail(networkError(QStringLiteral("no answer from the server: ") + socket->errorString()));
    });

    timer->start(m_api->connectTimeoutMs());
    // Buffered while the socket connects (and shakes hands): it goes out
    // once the connection is up, in as few segments as the kernel likes.
    if (socket->write(request) != request.size())
        state.fail(networkError(QStringLiteral("the request cannot be written: ") + socket->errorString()));
    // Releases only this coroutine's copy; upload() keeps its own for a possible second round.
    request.clear();

    co_await state.done.wait();
    // Set before the throw, since upload() reads it when deciding on a retry.
    nothingArrived = state.received.isEmpty();
    if (state.error)
        throw *state.error;
    co_return std::move(*state.answer);
}
