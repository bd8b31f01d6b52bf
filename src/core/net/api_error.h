#pragma once

#include <QJsonValue>
#include <QString>

#include <stdexcept>

// A failed REST request. Carries the server's answer when there was one.
class ApiError : public std::runtime_error
{
public:
    enum class Kind {
        Status, // the server answered outside 200..299; status() and body() hold the answer
        Timeout, // no answer within the time-out
        Network, // no answer: refused, unreachable, reset
        BadAnswer, // a 2xx answer whose JSON body does not parse or is not the object expected: the
                   // server carried the request out, so do not repeat it blindly
        KeyStore, // the login token could not be read from the key store
        Cancelled, // the client was closed while the request ran
        InvalidRequest, // the request cannot be sent as asked (a path segment "." or "..")
    };

    ApiError(Kind kind, int status, QJsonValue body, const QString &message);

    // A 2xx answer to `path` that is a list, a text or a number where an
    // object is expected (BadAnswer); the answer rides along in body().
    static ApiError notAnObject(const QJsonValue &answer, const QString &path);

    Kind kind() const { return m_kind; }
    // The HTTP status; 0 when no answer arrived.
    int status() const { return m_status; }
    // The decoded answer body: an object, a list, a text, or null.
    const QJsonValue &body() const { return m_body; }
    bool hasResponse() const { return m_status > 0; }
    // No answer tells what became of the request: it may have reached the
    // server and been carried out (a time-out, a connection lost, the client
    // closed while it ran). A caller that must not repeat it has to look.
    bool outcomeUnknown() const
    {
        return m_kind == Kind::Timeout || m_kind == Kind::Network || m_kind == Kind::Cancelled;
    }
    // A 2xx answer: the server carried the request out, whatever its body.
    bool accepted() const { return m_status >= 200 && m_status <= 299; }
    QString message() const { return QString::fromUtf8(what()); }
    // The "error" text of an error body ("BANNED", "MAINTENANCE" …), or empty.
    QString serverError() const;

private:
    Kind m_kind;
    int m_status;
    QJsonValue m_body;
};
