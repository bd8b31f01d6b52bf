#pragma once

#include <QString>

#include <stdexcept>

// A message that the current keys cannot open: the peer's key changed, the tag
// does not match, or the payload is damaged. The caller shows the placeholder
// and refreshes the peer's key from the server.
class KeyDesyncException : public std::runtime_error
{
public:
    // expected: fingerprint of the peer key used for opening; received: the
    // envelope's fingerprint, "legacy" or "invalid".
    KeyDesyncException(QString expected, QString received, QString message);

    const QString &expected() const { return m_expected; }
    const QString &received() const { return m_received; }
    const QString &message() const { return m_message; }
    // "KeyDesyncException: <message> (Ожидался: <expected>, Получен: <received>)", also what() in UTF-8.
    QString text() const;

private:
    QString m_expected;
    QString m_received;
    QString m_message;
};
