#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>
#include <stdexcept>

class ClientTempFolder;
class Clock;
class QNetworkAccessManager;

// A file that could not be fetched into the cache or removed from it.
class FileCacheError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The process-wide cache of downloaded files (documents opened from a chat,
// one-time media): one file per address in its folder ("files" in the
// client's temporary folder, claimed at every use), named by a hash of
// the address plus the address's own extension when it has one. The file is
// the entry: there is no index beside it, so an entry goes with its file
// (removed here, or with the whole temporary folder by data management) and
// a half-written download is never an entry (it lands under its name only
// when complete). Cached files are readable and writable by their owner
// alone from their first byte and never executable.
class FileCache : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kDefaultMaxFileBytes = qint64(200) * 1024 * 1024;
    static constexpr int kIdleLimitMs = 30000;

    static constexpr char kFolderName[] = "files";

    FileCache(ClientTempFolder &tempFolder, Clock &clock, QObject *parent = nullptr);
    ~FileCache() override;

    // Empty when no private folder can be had: nothing is cached then.
    QString folder() const;
    void setMaxFileBytes(qint64 bytes) { m_maxFileBytes = bytes; }

    // The name of an address's file: 40 hex digits of its SHA-256, then "."
    // and the extension of the address's path when that is 1 to 10 letters
    // or digits.
    static QString fileNameFor(const QString &url);
    // Empty without a folder.
    QString pathFor(const QString &url) const;
    // The cached file of the address, when there is one.
    std::optional<QString> cachedFile(const QString &url) const;

    // The local file of the address, downloaded first when missing. Throws
    // FileCacheError when it cannot be fetched or stored; nothing of a
    // failed download stays.
    QCoro::Task<QString> getSingleFile(QString url);

    // Deletes the address's file. Nothing cached is fine; throws
    // FileCacheError when the file stays.
    void removeFile(const QString &url);

private:
    ClientTempFolder &m_tempFolder;
    Clock &m_clock;
    QNetworkAccessManager *m_network;
    qint64 m_maxFileBytes = kDefaultMaxFileBytes;
};
