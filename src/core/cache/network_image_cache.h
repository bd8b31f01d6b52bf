#pragma once

#include <QCache>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

class ClientTempFolder;
class Clock;
class QNetworkAccessManager;

// The one cache of network pictures (chat media, avatars, previews). A
// picture is fetched once, kept as it came in the disk store (its folder
// "images" in the client's temporary folder, claimed at every use) and decoded at the size it is shown at,
// never larger than it is: the memory store holds those decoded copies, up
// to a limit in bytes, the least recently used going first.
//
// Painted views ask peek() while painting and request() what is missing;
// imageLoaded or imageFailed then tells them to paint again. A request never
// loads nor tells anything before it returns, even for a picture already on
// disk: its load starts from the event loop, so that no paint decodes a
// picture or hears of one inside itself.
//
// One-time media are fetched with Storage::MemoryOnly: their bytes and
// pictures stay in memory and never reach the disk, until forget() drops
// them.
class NetworkImageCache : public QObject
{
    Q_OBJECT
public:
    enum class Storage { MemoryAndDisk, MemoryOnly };

    static constexpr qint64 kDefaultMemoryLimitBytes = qint64(96) * 1024 * 1024;
    static constexpr qint64 kMaxPictureBytes = qint64(25) * 1024 * 1024;
    static constexpr int kIdleLimitMs = 15000;
    // Decoding refuses pictures that would take more memory than this.
    static constexpr int kDecodeLimitMb = 256;

    static constexpr char kFolderName[] = "images";

    NetworkImageCache(ClientTempFolder &tempFolder, Clock &clock, QObject *parent = nullptr);
    ~NetworkImageCache() override;

    // The disk store's folder; empty when no private folder can be had, and
    // then nothing is kept on disk.
    QString folder() const;
    void setMemoryLimit(qint64 bytes);
    qint64 memoryLimit() const { return m_memoryLimit; }
    // Bytes of decoded pictures held now.
    qint64 memoryUsed() const;

    // The decoded copy for that display size (device pixels; an invalid
    // size: the picture's own), when the memory store has it.
    QImage peek(const QString &url, QSize displaySize = {}) const;
    // The last fetch or decoding of the address failed.
    bool hasFailed(const QString &url) const { return m_failed.contains(url); }
    // Whether request() is still fetching the address (at any size).
    bool isLoading(const QString &url) const;

    // Queues load() unless the picture is held at that size, already on its
    // way at that size, or failed before.
    void request(const QString &url, QSize displaySize = {}, Storage storage = Storage::MemoryAndDisk);
    // From memory, the disk store or the network; a null picture when the
    // address gives none (the reason is logged). Never throws.
    QCoro::Task<QImage> load(QString url, QSize displaySize = {}, Storage storage = Storage::MemoryAndDisk);

    // Drops every copy of the address: decoded, in memory and on disk.
    void forget(const QString &url);
    // Empties the memory store (data management empties the disk store
    // with the temporary folder).
    void clearMemory();

    // The size a picture of `source` is decoded at to show in `box`: scaled
    // to fit within it, keeping its shape, never enlarged.
    static QSize decodedSize(QSize source, QSize box);
    // Decodes at most at `displaySize`; null for anything not a picture.
    static QImage decode(const QByteArray &bytes, QSize displaySize);
    // The address's file in the disk store; empty without a folder.
    QString diskPathFor(const QString &url) const;

Q_SIGNALS:
    void imageLoaded(const QString &url);
    void imageFailed(const QString &url);

private:
    struct Waiting
    {
        QString url;
        QSize displaySize;
        Storage storage;
    };

    void startWaiting();
    QCoro::Task<void> requestTask(QString url, QSize displaySize, Storage storage);
    static QString memoryKey(const QString &url, QSize displaySize);
    void keep(const QString &url, QSize displaySize, const QImage &image);

    ClientTempFolder &m_tempFolder;
    Clock &m_clock;
    QNetworkAccessManager *m_network;
    bool m_dying = false;
    qint64 m_memoryLimit = kDefaultMemoryLimitBytes;
    // Cost in KiB, so that the limit fits QCache's int.
    QCache<QString, QImage> m_memory;
    // Keys of the memory store by address, for forget().
    QHash<QString, QSet<QString>> m_keysByUrl;
    // The fetched bytes of memory-only pictures, to decode at other sizes.
    QHash<QString, QByteArray> m_memoryOnlyBytes;
    QSet<QString> m_failed;
    // Memory keys (size and address) that request() is loading, or about to.
    QSet<QString> m_loading;
    QList<Waiting> m_waiting;
    bool m_startQueued = false;
};
