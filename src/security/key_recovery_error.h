#pragma once

#include <QString>

#include <stdexcept>

// A refused or failed key recovery step; its message is shown to the user as it is.
class KeyRecoveryError : public std::runtime_error
{
public:
    explicit KeyRecoveryError(const QString &message)
        : std::runtime_error(message.toStdString())
    { }
    QString message() const { return QString::fromUtf8(what()); }
};
