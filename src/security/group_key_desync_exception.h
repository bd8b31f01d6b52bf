#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

// A group text that the stored group key cannot open: no key, a key with
// another fingerprint, or a damaged payload or tag. The caller shows the
// key-sync placeholder and asks the other members for the key the envelope
// names.
class GroupKeyDesyncException : public std::runtime_error
{
public:
    // expected: the fingerprint the envelope names, or "legacy"; actual: the
    // fingerprint of the local key, none when this device holds no key.
    GroupKeyDesyncException(QString expected, std::optional<QString> actual, QString message);

    const QString &expected() const { return m_expected; }
    const std::optional<QString> &actual() const { return m_actual; }
    const QString &message() const { return m_message; }
    // "GroupKeyDesyncException: <message> (Ожидался: <expected>, Актуальный: <actual>)",
    // also what() in UTF-8; a missing key reads "null".
    QString text() const;

private:
    QString m_expected;
    std::optional<QString> m_actual;
    QString m_message;
};
