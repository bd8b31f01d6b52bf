/*
 * Fetches pictures, decodes them to fit the size they are shown at and keeps the decoded images in
 * a cost-limited memory cache, keyed by address and display size. load() tries that cache, then
 * the encoded bytes (on disk, or in m_memoryOnlyBytes for MemoryOnly), and only then the network.
 * request() suits painting: it queues a load() for a later turn of the event loop and ends in
 * imageLoaded or imageFailed, after which the image is read with peek(). m_failed holds back
 * request(), but not a direct load().
 */
#include "core/cache/network_image_cache.h"

#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/cache/client_temp_folder.h"
#include "core/cache/file_cache.h"
#include "core/cache/web_fetch.h"
#include "core/core_log.h"
#include "platform/private_files.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QUrl>

#include <utility>

NetworkImageCache::NetworkImageCache(ClientTempFolder &tempFolder, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_tempFolder(tempFolder)
    , m_clock(clock)
    , m_network(new QNetworkAccessManager(this))
{
    setMemoryLimit(kDefaultMemoryLimitBytes);
}

NetworkImageCache::~NetworkImageCache()
{
    // What still waits for a transfer ends now, finding its owner going.
    m_dying = true;
    // The flag is set first because a load resumed by the abort may still find its guard alive.
    webfetch::abortAll(*m_network);
}

void NetworkImageCache::setMemoryLimit(qint64 bytes)
{
    m_memoryLimit = bytes;
    // Costs are counted in KiB, so 64 MiB becomes 65536; the clamp keeps larger limits within an
    // int.
    m_memory.setMaxCost(int(qMin<qint64>(bytes / 1024, INT_MAX)));
}

qint64 NetworkImageCache::memoryUsed() const
{
    // A sum of rounded costs, not exact bytes: an image of 500 bytes counts as 1024.
    return qint64(m_memory.totalCost()) * 1024;
}

// The size comes first, closed by a single space, as in "64x48 " followed by the address.
// isLoading() relies on this to cut the address out again.
QString NetworkImageCache::memoryKey(const QString &url, QSize displaySize)
{
    return QStringLiteral("%1x%2 ").arg(displaySize.width()).arg(displaySize.height()) + url;
}

QString NetworkImageCache::folder() const
{
    return m_tempFolder.subfolder(QLatin1String(kFolderName));
}

QString NetworkImageCache::diskPathFor(const QString &url) const
{
    const QString store = folder();
    if (store.isEmpty())
        return QString();
    // The file cache's naming without the extension: the decoder reads the
    // content, not the name.
    return store + u'/' + FileCache::fileNameFor(url).section(u'.', 0, 0);
}

// Finds only the exact display size: a picture held for 64x48 is not found for 32x24. The returned
// QImage shares its pixels, so it outlives an eviction from the cache.
QImage NetworkImageCache::peek(const QString &url, QSize displaySize) const
{
    if (const QImage *image = m_memory.object(memoryKey(url, displaySize)))
        return *image;
    return {};
}

// Fits the source into the box without ever enlarging it; an empty or invalid box means full size.
// A 4000x3000 source in a 200x200 box gives 200x150.
QSize NetworkImageCache::decodedSize(QSize source, QSize box)
{
    if (!source.isValid() || !box.isValid() || box.isEmpty())
        return source;
    if (source.width() <= box.width() && source.height() <= box.height())
        return source;
    QSize fitted = source.scaled(box, Qt::KeepAspectRatio);
    // Integer scaling can lose a whole side: 5000x2 in a 100x100 box gives 100x0, which is raised
    // to 100x1.
    return fitted.expandedTo(QSize(1, 1));
}

QImage NetworkImageCache::decode(const QByteArray &bytes, QSize displaySize)
{
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // A static setting in Qt: it applies to every QImageReader in the process, not just this one.
    reader.setAllocationLimit(kDecodeLimitMb);
    // Read without decoding the pixels, so a large picture can be scaled while it is decoded
    // instead of being held at full size first.
    const QSize source = reader.size();
    if (source.isValid()) {
        const QSize target = decodedSize(source, displaySize);
        if (target != source)
            reader.setScaledSize(target);
    }
    // The orientation is applied after scaling, so the result can still exceed the box: 4000x3000
    // for a 200x100 box decodes to 133x100, a quarter turn makes it 100x133, and the check below
    // shrinks it to 75x100.
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Formats that cannot scale while decoding come back whole.
    if (displaySize.isValid() && !displaySize.isEmpty()
        && (image.width() > displaySize.width() || image.height() > displaySize.height()))
        image = image.scaled(
            decodedSize(image.size(), displaySize), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

void NetworkImageCache::keep(const QString &url, QSize displaySize, const QImage &image)
{
    const QString key = memoryKey(url, displaySize);
    // At least 1, so that tiny images count against the limit too. A 640x480 image of 4 bytes a
    // pixel costs 1200.
    const int cost = int(qMax<qint64>(1, image.sizeInBytes() / 1024));
    // The cache owns the new image and may delete it at once if it costs more than the whole
    // limit.
    m_memory.insert(key, new QImage(image), cost);
    // Lets forget() find every size of an address. Keys of evicted images stay listed, and
    // removing those later does nothing.
    m_keysByUrl[url].insert(key);
}

QCoro::Task<QImage> NetworkImageCache::load(QString url, QSize displaySize, Storage storage)
{
    const QImage held = peek(url, displaySize);
    if (!held.isNull())
        co_return held;

    QByteArray bytes;
    if (storage == Storage::MemoryOnly) {
        bytes = m_memoryOnlyBytes.value(url);
    } else if (const QString diskPath = diskPathFor(url); !diskPath.isEmpty()) {
        QFile file(diskPath);
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
    }

    // A missing, unreadable or empty file all end here and lead to a download.
    if (bytes.isEmpty()) {
        webfetch::Options options;
        options.maxBytes = kMaxPictureBytes;
        options.idleLimitMs = kIdleLimitMs;
        const LifeGuard guard(this);
        const webfetch::Result result = co_await webfetch::get(*m_network, m_clock, QUrl(url), options);
        // The guard is asked first, as m_dying can be read only while the object lives.
        if (!guard.alive() || m_dying)
            co_return QImage();
        if (!result.ok) {
            qCWarning(lcCore).noquote() << "NetworkImageCache: picture not fetched:" << result.error;
            m_failed.insert(url);
            co_return QImage();
        }
        bytes = result.body;
        if (storage == Storage::MemoryOnly) {
            // The encoded bytes are kept so that another display size can be decoded without a new
            // download.
            m_memoryOnlyBytes.insert(url, bytes);
        } else if (const QString diskPath = diskPathFor(url); !diskPath.isEmpty()) {
            // The folder is claimed again: data management may have cleared
            // it during the fetch.
            QString error;
            // A failed write is only logged; the picture is still decoded from the bytes in hand.
            if (!PrivateFiles::writeWhole(diskPath, bytes, &error))
                qCWarning(lcCore).noquote() << "NetworkImageCache: picture not kept on disk:" << error;
        }
    }

    const QImage image = decode(bytes, displaySize);
    if (image.isNull()) {
        qCWarning(lcCore).noquote() << "NetworkImageCache: not a picture";
        m_failed.insert(url);
        co_return QImage();
    }
    m_failed.remove(url);
    keep(url, displaySize, image);
    co_return image;
}

void NetworkImageCache::request(const QString &url, QSize displaySize, Storage storage)
{
    // A failed address waits for forget() or clearMemory(): painting must
    // not fetch it again and again.
    const QString key = memoryKey(url, displaySize);
    // Loading is tracked per size, so one address may load for two sizes at once, while a failure
    // blocks the address at every size.
    if (url.isEmpty() || m_loading.contains(key) || m_failed.contains(url)
        || !peek(url, displaySize).isNull())
        return;
    m_loading.insert(key);
    m_waiting.append({ url, displaySize, storage });
    if (!m_startQueued) {
        m_startQueued = true;
        QMetaObject::invokeMethod(this, &NetworkImageCache::startWaiting, Qt::QueuedConnection);
    }
}

void NetworkImageCache::startWaiting()
{
    m_startQueued = false;
    // What the signals' receivers ask for meanwhile waits for the next turn.
    const QList<Waiting> waiting = std::exchange(m_waiting, {});
    for (const Waiting &next : waiting)
        detach(requestTask(next.url, next.displaySize, next.storage),
            QStringLiteral("NetworkImageCache: request"));
}

QCoro::Task<void> NetworkImageCache::requestTask(QString url, QSize displaySize, Storage storage)
{
    const LifeGuard guard(this);
    const QImage image = co_await load(url, displaySize, storage);
    if (!guard.alive() || m_dying)
        co_return;
    // Unmarked before the signal, so a receiver that calls isLoading() or request() does not meet
    // this finished load.
    m_loading.remove(memoryKey(url, displaySize));
    if (image.isNull())
        Q_EMIT imageFailed(url);
    else
        Q_EMIT imageLoaded(url);
}

bool NetworkImageCache::isLoading(const QString &url) const
{
    for (const QString &key : m_loading) {
        // Takes everything after the first space, so the size is ignored and an address with
        // spaces of its own stays whole.
        if (key.section(u' ', 1) == url)
            return true;
    }
    return false;
}

// Drops every trace of an address, whichever storage it was loaded with, and lets request() try it
// again after a failure.
void NetworkImageCache::forget(const QString &url)
{
    for (const QString &key : m_keysByUrl.take(url))
        m_memory.remove(key);
    m_memoryOnlyBytes.remove(url);
    m_failed.remove(url);
    if (const QString diskPath = diskPathFor(url); !diskPath.isEmpty())
        QFile::remove(diskPath);
}

// Files on disk stay, so those pictures can come back without a download; MemoryOnly pictures must
// be fetched again.
void NetworkImageCache::clearMemory()
{
    m_memory.clear();
    m_keysByUrl.clear();
    m_memoryOnlyBytes.clear();
    m_failed.clear();
}
