/*
 * Stores downloaded files on disk under names derived from their addresses. Every path goes
 * through folder(), which claims the private folder again, and an empty answer means that nothing
 * is read, written or deleted. getSingleFile() answers from disk when it can, and otherwise
 * streams the download into a save file that takes its final name only at commit().
 */
#include "core/cache/file_cache.h"

#include "core/cache/client_temp_folder.h"
#include "core/cache/web_fetch.h"
#include "platform/private_files.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QUrl>

FileCache::FileCache(ClientTempFolder &tempFolder, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_tempFolder(tempFolder)
    , m_clock(clock)
    , m_network(new QNetworkAccessManager(this))
{ }

FileCache::~FileCache()
{
    // What still waits for a download ends now, with an error.
    webfetch::abortAll(*m_network);
}

QString FileCache::fileNameFor(const QString &url)
{
    const QByteArray hash
        = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex().left(40);
    // The suffix comes from the URL's path alone, so "report.pdf?v=2" gives "pdf", and "a.tar.gz"
    // gives "gz".
    const QString suffix = QFileInfo(QUrl(url).path()).suffix();
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,10}$"));
    if (plain.match(suffix).hasMatch())
        return QString::fromLatin1(hash) + u'.' + suffix;
    return QString::fromLatin1(hash);
}

QString FileCache::folder() const
{
    return m_tempFolder.subfolder(QLatin1String(kFolderName));
}

QString FileCache::pathFor(const QString &url) const
{
    const QString store = folder();
    return store.isEmpty() ? QString() : store + u'/' + fileNameFor(url);
}

std::optional<QString> FileCache::cachedFile(const QString &url) const
{
    const QString path = pathFor(url);
    if (!path.isEmpty() && QFileInfo(path).isFile())
        return path;
    return std::nullopt;
}

QCoro::Task<QString> FileCache::getSingleFile(QString url)
{
    // A hit is returned without any age check: a stored file is served until it is removed.
    if (std::optional<QString> cached = cachedFile(url))
        co_return *cached;
    const QString path = pathFor(url);
    if (path.isEmpty())
        throw FileCacheError("the client's temporary folder cannot be had");

    // Owned by the coroutine: a failure or a throw drops the half-written copy.
    auto file = std::make_unique<PrivateSaveFile>(path);
    if (!file->open())
        throw FileCacheError("cannot write " + path.toStdString() + ": " + file->errorString().toStdString());
    webfetch::Options options;
    options.maxBytes = m_maxFileBytes;
    options.idleLimitMs = kIdleLimitMs;
    // The body goes to the save file as the sink, not to memory.
    options.sink = file->device();
    // After this wait only the coroutine's own locals are used, because the cache may have been
    // destroyed by the time it resumes.
    const webfetch::Result result = co_await webfetch::get(*m_network, m_clock, QUrl(url), options);
    if (!result.ok) {
        file->cancel();
        throw FileCacheError(result.error.toStdString());
    }
    if (!file->commit())
        throw FileCacheError("cannot write " + path.toStdString() + ": " + file->errorString().toStdString());
    co_return path;
}

void FileCache::removeFile(const QString &url)
{
    const QString path = pathFor(url);
    if (path.isEmpty())
        return;
    QFile file(path);
    // A missing file returns early, so a remove() that fails below means the file is there and
    // stayed.
    if (!file.exists())
        return;
    if (!file.remove())
        throw FileCacheError("cannot delete " + path.toStdString() + ": " + file.errorString().toStdString());
}
