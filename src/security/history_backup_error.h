#pragma once

#include <QString>

#include <stdexcept>

// A history backup that cannot be opened or restored. Its message is the one
// text the user sees: a wrong password and a damaged file are not told apart.
class HistoryBackupError : public std::runtime_error
{
public:
    explicit HistoryBackupError(const QString &message)
        : std::runtime_error(message.toStdString())
    { }
    QString message() const { return QString::fromUtf8(what()); }
};
