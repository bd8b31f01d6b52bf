#pragma once

#include <QString>

#include <stdexcept>

// A board object's JSON that cannot be read. The whole object is refused:
// no required key is ever filled in.
class WhiteboardParseError : public std::runtime_error
{
public:
    explicit WhiteboardParseError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }

    QString message() const { return QString::fromUtf8(what()); }
};
