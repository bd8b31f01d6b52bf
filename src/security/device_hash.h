#pragma once

#include <QDateTime>
#include <QString>

// The registration's device hash: 64 lower-case hex digits of the SHA-256 of
// this desktop's machine id (the file's text, trimmed). When the file cannot be
// read, of "fallback_hardware_hash_" and `now` as Unix time in milliseconds
// (the context's clock), so that the fallback differs from one registration
// to the next.
QString deviceHash(const QDateTime &now, const QString &machineIdPath = QStringLiteral("/etc/machine-id"));
