/*
 * Reads the parts of a request that route handlers ask for and builds the answers they return,
 * with JSON bodies in compact form.
 */
#include "server/test_route.h"

#include <QJsonArray>
#include <QJsonDocument>

QByteArray TestRequest::header(const QByteArray &name) const
{
    // Header names ignore case; of repeated headers the first one counts.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QJsonObject TestRequest::json() const
{
    return QJsonDocument::fromJson(body).object();
}

qint64 TestRequest::argInt(int index) const
{
    bool ok = false;
    // An index past the end yields an empty string, which fails to convert and so gives -1 too.
    const qint64 v = args.value(index).toLongLong(&ok);
    return ok ? v : -1;
}

TestResponse TestResponse::success()
{
    return json(QJsonObject { { QStringLiteral("status"), QStringLiteral("success") } });
}

TestResponse TestResponse::json(const QJsonValue &value, int status)
{
    TestResponse response;
    response.status = status;
    if (value.isObject())
        response.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        response.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else if (!value.isNull() && !value.isUndefined()) {
        // QJsonDocument takes only an object or array at its top. The number 5 is written as [5],
        // then loses its brackets; null leaves the body empty.
        const QByteArray wrapped = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
        response.body = wrapped.mid(1, wrapped.size() - 2);
    }
    return response;
}

TestResponse TestResponse::error(int status, const QString &code, const QJsonObject &extra)
{
    QJsonObject body = extra;
    // Inserted last, so the code replaces an "error" key in the extras.
    body.insert(QStringLiteral("error"), code);
    return json(body, status);
}

TestResponse TestResponse::raw(int status, QByteArray body, QByteArray contentType)
{
    TestResponse response;
    response.status = status;
    response.body = std::move(body);
    response.contentType = std::move(contentType);
    return response;
}
