#pragma once

#include <QString>

#include <stdexcept>

// A failure of the end-to-end layer other than a key desync: no private key on
// this device, a key of the wrong size, a cipher error. what() is UTF-8.
class E2eeError : public std::runtime_error
{
public:
    explicit E2eeError(const QString &message)
        : std::runtime_error(message.toStdString())
    { }
    QString message() const { return QString::fromUtf8(what()); }
};
