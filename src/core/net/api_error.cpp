/*
 * Builds the exception for failed requests and reads the server's own error text back out of the
 * stored answer.
 */
#include "core/net/api_error.h"

#include <QJsonObject>

ApiError::ApiError(Kind kind, int status, QJsonValue body, const QString &message)
    : std::runtime_error(message.toStdString())
    , m_kind(kind)
    , m_status(status)
    , m_body(std::move(body))
{ }

// The status is set to 200 whatever 2xx code arrived, so accepted() is true for this error.
ApiError ApiError::notAnObject(const QJsonValue &answer, const QString &path)
{
    return ApiError(
        Kind::BadAnswer, 200, answer, QStringLiteral("the answer to %1 is not a JSON object").arg(path));
}

QString ApiError::serverError() const
{
    // A list, a text or null as the body gives an empty string, as does an "error" value that is
    // no text.
    if (!m_body.isObject())
        return {};
    const QJsonValue error = m_body.toObject().value(QLatin1String("error"));
    return error.isString() ? error.toString() : QString();
}
