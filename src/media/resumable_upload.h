#pragma once

#include "core/async/lifetime.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class ApiClient;
class Preferences;

// The chunked upload that continues where an earlier attempt stopped, also
// after a restart: the file goes up in chunks of kChunkSize bytes, and the
// preferences remember the server's upload id and the confirmed offset under
// storageKey(). An attempt never throws; it gives the served address or
// none, and logs why it gave none.
//
// One attempt per stored upload runs at a time: a second call for the same
// file waits for the running one, then returns its address or, when it
// stopped, resumes from what it stored. The context holds one for the
// process (installMediaServices), so that this holds across chats.
class ResumableUpload : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kChunkSize = 524288;
    static constexpr qint64 kDefaultMemoryLimit = qint64(512) * 1024 * 1024;

    using Progress = std::function<void(double)>;
    // Read before every chunk; true ends the attempt as a pause (keys kept).
    using ShouldStop = std::function<bool()>;

    ResumableUpload(ApiClient &api, Preferences &preferences, QObject *parent = nullptr);
    ~ResumableUpload() override;
    ResumableUpload(const ResumableUpload &) = delete;
    ResumableUpload &operator=(const ResumableUpload &) = delete;

    // The whole file is held in memory while it goes up; a larger one fails
    // like an unreadable file.
    void setMemoryLimit(qint64 bytes) { m_memoryLimit = bytes; }
    qint64 memoryLimit() const { return m_memoryLimit; }

    QCoro::Task<std::optional<QString>> upload(
        QString path, Progress onProgress = {}, ShouldStop shouldStop = {});

    // "resumable_v1_" + hash + "_" + size. The hash covers the path text and
    // the file's modification time (ms since the epoch), so that another file
    // written later to the same path never continues this one's upload; it is
    // the first 8 bytes of SHA-256, in decimal, the same in every run.
    static QString storageKey(const QString &path, qint64 size, qint64 modifiedMs);

private:
    struct Attempt;
    struct Outcome;

    QCoro::Task<QString> start(QString fileName, qint64 totalSize, QString idKey, QString offsetKey);
    QCoro::Task<std::optional<QString>> attempt(QString path, Progress onProgress, ShouldStop shouldStop);

    ApiClient &m_api;
    Preferences &m_preferences;
    qint64 m_memoryLimit = kDefaultMemoryLimit;
    QHash<QString, std::shared_ptr<Attempt>> m_running;
    Lifetime m_lifetime;
};
