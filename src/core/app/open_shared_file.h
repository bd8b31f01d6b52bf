#pragma once

#include <QJsonObject>
#include <QString>

class AppContext;

// Hands the file of a shared-media row (its "file_url", normalised) to the
// desktop's browser. Only web addresses go: the address is written by whoever
// sent the message, and a "file:" or custom-scheme one would start whatever
// the desktop runs for it. False when nothing was opened (not a web address,
// or no application took it); `who` starts the log line, and the caller
// shows its own error.
bool openSharedFile(AppContext &context, const QJsonObject &item, const QString &who);
