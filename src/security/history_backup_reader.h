#pragma once

#include "db/key.h"
#include "db/value.h"
#include "security/history_backup_service.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <stdexcept>
#include <vector>

// Reads a HistoryBackupFile for import with the file in memory once: its
// bytes go into one buffer, read a piece at a time; the ciphertext is decoded
// and opened where it lies in that buffer; the records are taken from the
// plaintext one at a time and become the values the box will keep. Nothing
// here touches a box or a screen, so a worker thread may run it.
class HistoryBackupReader
{
public:
    // The box engine bounds a record (one frame, at most 4 GiB), not a box:
    // what bounds a history is memory. The box keeps every record in memory,
    // a record just written taking several times its JSON text, and the
    // import holds the file beside those values. A file of 1 GiB (some
    // 768 MiB of records) already asks for several GiB, as its export did;
    // anything larger is no history this client's box held, and is refused
    // before a byte of it is read.
    static constexpr qint64 kMaxFileSize = qint64(1) << 30;

    using Entry = HistoryBackupService::Entry;
    // How far a step has come, in percent.
    using Progress = std::function<void(int percent)>;

    // The bytes of the file at path. A file larger than kMaxFileSize throws
    // HistoryBackupTooLarge before anything is read; one that cannot be read
    // throws std::runtime_error.
    static QByteArray readFile(const QString &path, const Progress &progress = {});
    // Whether the bytes, read as UTF-8 text, hold nothing but white space.
    static bool isBlank(QByteArrayView bytes);

    // The file's sealed parts, its ciphertext decoded in the file's own
    // buffer. Throws HistoryBackupError (logged) when it is no such file.
    static HistoryBackupService::Sealed parse(QByteArray file);
    // The records of a file as the box will keep them.
    struct Records
    {
        std::vector<Entry> entries;
        // How many the file holds.
        qsizetype count = 0;
        // A record the store cannot key (logged): the file cannot be restored
        // and entries is empty. The user is told once the import is chosen.
        bool unkeyable = false;
    };
    // Opens the ciphertext where it lies and gives every record as the box
    // will keep it (HistoryBackupService::entryOf). Throws HistoryBackupError
    // (logged) for a wrong key, a changed file or a plaintext that is no list
    // of objects.
    static Records openRecords(
        HistoryBackupService::Sealed file, QByteArrayView key, const Progress &progress = {});
    // Calls `element` with each element of a JSON list text, in order, and
    // the offset where its text ends, parsing one element at a time. Throws
    // HistoryBackupError (logged) when the text is no list of objects.
    static void forEachObject(
        QByteArrayView list, const std::function<void(const QJsonObject &, qsizetype end)> &element);
};

// A file larger than HistoryBackupReader::kMaxFileSize: it was not read.
class HistoryBackupTooLarge : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
