/*
 * Sends REST requests and turns the answers into JSON values or ApiError. The get, post and del
 * helpers fill an ApiRequest for send; send and upload build the request, let onRequest add the
 * login header and hand the reply to finish. finish waits under a time-out, then answerOf decodes
 * the body and, for a status outside 2xx, runs onError before throwing. A coroutine can wake after
 * the client is gone, which is why a LifeGuard is taken before waits on the key store or the
 * network and checked on waking.
 */
#include "core/net/api_client.h"

#include "core/async/clock.h"
#include "core/async/clock_timer.h"
#include "core/core_log.h"
#include "core/net/json_util.h"
#include "core/session/session.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"

#include <QCoro/QCoroNetworkReply>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>

#include <cmath>

namespace {

// Lets a unique_ptr release a reply through the event loop, because the coroutine may be running
// inside one of that reply's own signals.
struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

QByteArray toJsonBytes(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A bare value: serialise it inside a list and take the list apart.
    const QByteArray wrapped = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    // Drops the outer brackets: [42] becomes 42, and a null value becomes null.
    return wrapped.mid(1, wrapped.size() - 2);
}

// Any JSON value, also a bare number or text at the top level.
std::optional<QJsonValue> parseJson(const QByteArray &data)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + data + QByteArray("]"), &error);
    // The size test rejects input that only parses thanks to the added brackets: "1,2" gives two
    // items, and empty data gives none.
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().first();
}

// Tells broken JSON from plain text once parsing has failed. Expects leading white space to be
// gone, as only the first character is looked at.
bool looksLikeJson(const QByteArray &trimmed, const QString &contentType)
{
    return contentType.contains(QLatin1String("json"), Qt::CaseInsensitive) || trimmed.startsWith('{')
        || trimmed.startsWith('[');
}

// A header value must stay one header: a quote or a line break in a file name
// would end it early.
QString safeFileName(QString name)
{
    for (QChar &c : name) {
        // The backslash is replaced too, as it could escape the closing quote.
        if (c == u'"' || c == u'\r' || c == u'\n' || c == u'\\')
            c = u'_';
    }
    return name;
}

} // namespace

ApiClient::ApiClient(
    ServerConfig server, Preferences &preferences, SecureStore &secureStore, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_server(std::move(server))
    , m_preferences(preferences)
    , m_secureStore(secureStore)
    , m_clock(clock)
    , m_network(new QNetworkAccessManager(this))
{
    // Redirects are followed automatically, but not from https down to http.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

ApiClient::~ApiClient()
{
    // Must come before the aborts: abort() emits finished at once, and a coroutine woken by it has
    // to find its guard dead.
    m_lifetime.end();
    // Wake every waiting request now (they fail as cancelled) rather than
    // leave them suspended forever when their replies are deleted.
    const auto replies = m_network->findChildren<QNetworkReply *>();
    // A reply let go by its coroutine during this loop is only queued for deletion, so the
    // pointers in the list stay valid.
    for (QNetworkReply *reply : replies) {
        if (reply->isRunning())
            reply->abort();
    }
}

// A request already waiting in finish keeps the values it started with; later ones take the new
// values.
void ApiClient::setTimeouts(int connectMs, int receiveMs)
{
    m_connectTimeoutMs = connectMs;
    m_receiveTimeoutMs = receiveMs;
}

void ApiClient::setStatusHandler(StatusHandler handler)
{
    m_statusHandler = std::move(handler);
}

// "a/b?" becomes "a%2Fb%3F". The result is pure ASCII, so Latin-1 loses nothing. Dots stay as they
// are, hence the segment check in buildRequest.
QString ApiClient::pathSegment(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QNetworkRequest ApiClient::buildRequest(const QString &path, const QUrlQuery &query) const
{
    const QString relative = path.startsWith(u'/') ? path : u'/' + path;
    QUrl url(m_server.apiBase() + relative);
    // URLs cannot carry a "." or ".." segment, not even percent-encoded: it
    // would be resolved away and the request would reach another path. The
    // segments are read encoded: a text holding a slash ("../users") is one
    // segment, not a dot segment and another.
    const QStringList segments = url.path(QUrl::FullyEncoded).split(u'/');
    for (const QString &segment : segments) {
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            throw ApiError(ApiError::Kind::InvalidRequest, 0, {},
                QStringLiteral("ApiClient: a path segment cannot be \".\" or \"..\""));
    }
    // Setting an empty query would wipe one that the caller wrote into the path itself.
    if (!query.isEmpty())
        url.setQuery(query);
    return QNetworkRequest(url);
}

// Reads the token anew for each request, so a login or sign-out takes effect with the next one.
// Without a stored token the request goes out with no login header; a key store that fails stops
// the request instead, so the two cases stay apart.
QCoro::Task<QNetworkRequest> ApiClient::onRequest(QNetworkRequest request)
{
    if (request.hasRawHeader("Authorization"))
        co_return request;
    const LifeGuard alive = m_lifetime.guard();
    std::optional<QString> token;
    try {
        token = co_await m_secureStore.read(Session::kTokenKey);
    } catch (const SecureStoreError &e) {
        throw ApiError(ApiError::Kind::KeyStore, 0, {},
            QStringLiteral("ApiClient: the login token could not be read: ") + QString::fromUtf8(e.what()));
    }
    if (!alive.alive())
        throw ApiError(ApiError::Kind::Cancelled, 0, {}, QStringLiteral("ApiClient: closed"));
    if (token)
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    co_return request;
}

// Parameters of these coroutines are taken by value, because they must survive the suspensions.
QCoro::Task<QJsonValue> ApiClient::send(ApiRequest request)
{
    const LifeGuard alive = m_lifetime.guard();
    QNetworkRequest networkRequest = buildRequest(request.path, request.query);
    // Headers go in before onRequest, which has to see an "Authorization" the caller brought.
    for (const auto &[name, value] : std::as_const(request.headers))
        networkRequest.setRawHeader(name, value);
    QByteArray body;
    if (request.body) {
        body = toJsonBytes(*request.body);
        // Set after the extra headers, so a JSON body overrides a content type given there.
        // Without a body no content type is added.
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    }
    networkRequest = co_await onRequest(std::move(networkRequest));
    // The client may have been destroyed during the key store read, and m_network is needed next.
    if (!alive.alive())
        throw ApiError(ApiError::Kind::Cancelled, 0, {}, QStringLiteral("ApiClient: closed"));
    // One call serves every method, including a DELETE that carries a body.
    QNetworkReply *reply = m_network->sendCustomRequest(networkRequest, request.method, body);
    co_return co_await finish(reply, {});
}

QCoro::Task<QJsonValue> ApiClient::get(QString path, QUrlQuery query)
{
    ApiRequest request;
    request.path = std::move(path);
    request.query = std::move(query);
    co_return co_await send(std::move(request));
}

// With the default argument the body sent is an empty object, not an empty body.
QCoro::Task<QJsonValue> ApiClient::post(QString path, QJsonValue body)
{
    ApiRequest request;
    request.method = "POST";
    request.path = std::move(path);
    request.body = std::move(body);
    co_return co_await send(std::move(request));
}

QCoro::Task<QJsonValue> ApiClient::del(QString path, std::optional<QJsonValue> body)
{
    ApiRequest request;
    request.method = "DELETE";
    request.path = std::move(path);
    request.body = std::move(body);
    co_return co_await send(std::move(request));
}

QCoro::Task<QJsonValue> ApiClient::upload(QString path, ApiUpload upload)
{
    const LifeGuard alive = m_lifetime.guard();
    QNetworkRequest networkRequest = buildRequest(path, {});
    for (const auto &[name, value] : std::as_const(upload.headers))
        networkRequest.setRawHeader(name, value);
    networkRequest = co_await onRequest(std::move(networkRequest));
    if (!alive.alive())
        throw ApiError(ApiError::Kind::Cancelled, 0, {}, QStringLiteral("ApiClient: closed"));

    // Owned here until the reply takes over, so a throw while the file is opened still frees it.
    auto multiPart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (const auto &[name, value] : std::as_const(upload.fields)) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
            QStringLiteral("form-data; name=\"%1\"").arg(safeFileName(name)));
        part.setBody(value.toUtf8());
        multiPart->append(part);
    }
    QString fileName = upload.fileName;
    if (fileName.isEmpty())
        fileName = QFileInfo(upload.filePath).fileName();
    QHttpPart filePart;
    filePart.setHeader(QNetworkRequest::ContentDispositionHeader,
        QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"")
            .arg(safeFileName(upload.field), safeFileName(fileName)));
    filePart.setHeader(QNetworkRequest::ContentTypeHeader, upload.contentType);
    // Bytes in `data` win over a path. With neither set, the part is sent with an empty body.
    if (!upload.data.isEmpty() || upload.filePath.isEmpty()) {
        filePart.setBody(upload.data);
    } else {
        // setBodyDevice takes no ownership and the file is read while the request is being sent,
        // so the multipart object is made its parent.
        auto *file = new QFile(upload.filePath, multiPart.get());
        if (!file->open(QIODevice::ReadOnly))
            throw ApiError(ApiError::Kind::Network, 0, {},
                QStringLiteral("ApiClient: the file to upload cannot be read: ") + file->errorString());
        // Streams the file from disk instead of loading it whole into memory.
        filePart.setBodyDevice(file);
    }
    multiPart->append(filePart);

    QNetworkReply *reply = m_network->post(networkRequest, multiPart.get());
    // post() does not take ownership either; as a child of the reply, the multipart and its open
    // file last until the reply is deleted.
    multiPart.release()->setParent(reply);
    co_return co_await finish(reply, std::move(upload.onProgress), std::move(upload.onStatus));
}

// Takes ownership of the reply and follows it to its end. Failures are sorted in a fixed order:
// client closed, time-out, connection error; only then is the HTTP status looked at.
QCoro::Task<QJsonValue> ApiClient::finish(
    QNetworkReply *reply, std::function<void(qint64, qint64)> onProgress, std::function<void(int)> onStatus)
{
    const LifeGuard alive = m_lifetime.guard();
    std::unique_ptr<QNetworkReply, DeleteLater> owned(reply);
    // An abort by the timer and one by the destructor end the reply in the same way; this flag
    // tells them apart. It is shared so that the slot can hold it independently of this coroutine.
    auto timedOut = std::make_shared<bool>(false);

    // One timer for both time-outs: the connect time-out until bytes first
    // move, then the receive time-out between any two movements.
    ClockTimer *timer = m_clock.createTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &ClockTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        // Ends the reply, which wakes the wait below.
        reply->abort();
    });
    // Copied so that the slots need nothing from the client, which may be gone when they run.
    const int receiveMs = m_receiveTimeoutMs;
    auto restart = [timer, receiveMs] { timer->start(receiveMs); };
    // Each sign of progress starts the count again, so the limit is on silence and not on total
    // time: with 15000 ms, a download of 60 s succeeds as long as no gap reaches 15 s.
    connect(reply, &QNetworkReply::metaDataChanged, timer, restart);
    connect(reply, &QNetworkReply::downloadProgress, timer, restart);
    connect(reply, &QNetworkReply::uploadProgress, timer, [restart, onProgress](qint64 sent, qint64 total) {
        restart();
        if (onProgress)
            onProgress(sent, total);
    });
    timer->start(m_connectTimeoutMs);

    co_await reply;
    // The reply lives on while the answer is handled, so a timer left running could still fire.
    timer->stop();

    if (!alive.alive())
        throw ApiError(ApiError::Kind::Cancelled, 0, {}, QStringLiteral("ApiClient: closed"));
    // Tested before the network error, since the timer's own abort would otherwise be reported as
    // a lost connection.
    if (*timedOut)
        throw ApiError(
            ApiError::Kind::Timeout, 0, {}, QStringLiteral("ApiClient: no answer within the time-out"));

    // Gives 0 when no HTTP status line arrived.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt reports HTTP error statuses here as well: a 404 comes as ContentNotFoundError, 203. Such
    // answers pass the test below and reach answerOf with their body.
    const QNetworkReply::NetworkError networkError = reply->error();
    // Errors below 100 are of the connection, not of the answer: a reset
    // in the middle of a body leaves no answer to trust.
    if (status <= 0 || (networkError > QNetworkReply::NoError && networkError < 100)) {
        throw ApiError(ApiError::Kind::Network, 0, {},
            QStringLiteral("ApiClient: no answer from the server: ") + reply->errorString());
    }

    const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    // Called for error statuses too, not just for successes.
    if (onStatus)
        onStatus(status);
    co_return co_await answerOf(status, reply->readAll(), contentType);
}

QCoro::Task<QJsonValue> ApiClient::answerOf(int status, QByteArray data, QString contentType)
{
    const QByteArray trimmed = data.trimmed();
    std::optional<QJsonValue> decoded;
    // An empty body is left undecoded, so that it can be told from one that fails to parse.
    if (!trimmed.isEmpty())
        decoded = parseJson(trimmed);

    if (status >= 200 && status <= 299) {
        if (trimmed.isEmpty())
            co_return QJsonValue();
        if (decoded)
            co_return *decoded;
        // A body such as {"a": fails here, with the raw text kept in the error, while a plain OK
        // is returned as text below.
        if (looksLikeJson(trimmed, contentType))
            throw ApiError(ApiError::Kind::BadAnswer, status, QJsonValue(QString::fromUtf8(data)),
                QStringLiteral("ApiClient: the server's answer is not valid JSON"));
        co_return QJsonValue(QString::fromUtf8(data));
    }

    const QJsonValue body
        = decoded ? *decoded : (trimmed.isEmpty() ? QJsonValue() : QJsonValue(QString::fromUtf8(data)));
    ApiError error(ApiError::Kind::Status, status, body,
        QStringLiteral("ApiClient: the server answered %1").arg(status));
    // Awaited before the throw, so a local sign-out has been carried out by the time the caller
    // sees the error.
    co_await onError(error);
    throw error;
}

// Reads the middle one of the token's three dot-separated parts as base64url JSON. The signature
// plays no part in it.
std::optional<qint64> ApiClient::userIdFromToken(const QString &token)
{
    const QStringList parts = token.split(u'.');
    if (parts.size() != 3)
        return std::nullopt;
    QByteArray payload = parts.at(1).toLatin1();
    // Tokens leave out the base64 padding; it is put back up to a multiple of four, so 10
    // characters get two "=".
    while (payload.size() % 4 != 0)
        payload.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(
        payload, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(*decoded);
    // Bytes that are not valid UTF-8 are refused rather than parsed with replacement characters.
    if (utf8.hasError())
        return std::nullopt;
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue userId = doc.object().value(QLatin1String("user_id"));
    // A number is required: "42" in quotes gives nullopt.
    if (!userId.isDouble())
        return std::nullopt;
    const double v = userId.toDouble();
    // JSON numbers are doubles, exact for whole numbers up to 2^53, about 9.007e15. Staying below
    // 9.0e15 keeps the conversion to qint64 exact; fractions such as 1.5 are refused.
    if (v != std::floor(v) || std::fabs(v) >= 9.0e15)
        return std::nullopt;
    return qint64(v);
}

void ApiClient::signOutWarning(const char *what) const
{
    qCWarning(lcCore, "ApiClient: local sign-out: %s", what);
}

// Acts on the whole client for three server errors and leaves the throwing to answerOf.
// Maintenance only informs the handler; a ban or a revoked session also removes the token and
// clears the session data.
QCoro::Task<void> ApiClient::onError(ApiError error)
{
    if (error.kind() != ApiError::Kind::Status || !error.body().isObject())
        co_return;
    const QJsonObject body = error.body().toObject();
    const QJsonValue code = body.value(QLatin1String("error"));
    // toString() gives an empty text for a value of another type, so the type is kept separately.
    const bool isText = code.isString();
    const QString errorCode = code.toString();

    if (error.status() == 503 && isText && errorCode == QLatin1String("MAINTENANCE")) {
        qCInfo(lcCore, "ApiClient: the server is in maintenance");
        if (m_statusHandler)
            m_statusHandler(StatusType::maintenance, QString(), QString());
    }

    // Status and code must both match: a 403 with any other code is an ordinary refusal and leaves
    // the user signed in.
    const bool banned = error.status() == 403 && isText && errorCode == QLatin1String("BANNED");
    const bool revoked = error.status() == 401 && isText && errorCode == QLatin1String("SESSION_REVOKED");
    if (!banned && !revoked)
        co_return;

    const QJsonValue reasonValue = body.value(QLatin1String("reason"));
    const QJsonValue untilValue = body.value(QLatin1String("until"));
    const QString reason = (reasonValue.isUndefined() || reasonValue.isNull())
        ? QStringLiteral("Сессия отозвана или нарушены правила")
        : json::toText(reasonValue);
    // Stays a null text when the server names no end.
    const QString until
        = (untilValue.isUndefined() || untilValue.isNull()) ? QString() : json::toText(untilValue);
    qCWarning(lcCore,
        banned ? "ApiClient: the account is banned, signing out locally"
               : "ApiClient: the session was revoked, signing out locally");

    const LifeGuard alive = m_lifetime.guard();
    // Each step is tried on its own: a key store that fails must not keep the
    // preferences from being cleared, nor the other way round.
    if (banned) {
        try {
            m_preferences.setBool(QStringLiteral("is_hard_banned"), true);
            m_preferences.setString(QStringLiteral("ban_reason"), reason);
            m_preferences.setString(QStringLiteral("ban_until"), until.isNull() ? QStringLiteral("") : until);
        } catch (const std::exception &e) {
            signOutWarning(e.what());
        }
        // Must run before the token is removed below, because the banned user's id is taken from
        // its payload.
        try {
            const std::optional<QString> token = co_await m_secureStore.read(Session::kTokenKey);
            // The preferences belong to the client's surroundings and may be gone with it, so
            // nothing is written after a wake-up that came too late.
            if (!alive.alive())
                co_return;
            if (token) {
                // A token without a readable id leaves this entry untouched; the sign-out goes on
                // regardless.
                if (const auto userId = userIdFromToken(*token))
                    m_preferences.setInt(QStringLiteral("banned_user_id"), *userId);
            }
        } catch (const std::exception &e) {
            signOutWarning(e.what());
        }
    }
    // From here on a ban and a revoked session take the same steps.
    try {
        co_await m_secureStore.remove(Session::kTokenKey);
    } catch (const std::exception &e) {
        signOutWarning(e.what());
    }
    if (!alive.alive())
        co_return;
    try {
        Session::clear(m_preferences);
    } catch (const std::exception &e) {
        signOutWarning(e.what());
    }

    // Called last, so the status screen opens after the sign-out steps have been tried. A revoked
    // session uses the banned type too, with its own text and "None" as the end.
    if (m_statusHandler) {
        if (banned)
            m_statusHandler(StatusType::banned, reason, until);
        else
            m_statusHandler(StatusType::banned,
                QStringLiteral("Ваша сессия была завершена на другом устройстве."), QStringLiteral("None"));
    }
}
