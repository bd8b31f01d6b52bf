#include "media/resumable_upload.h"

#include "core/async/latch.h"
#include "core/net/api_client.h"
#include "core/net/api_error.h"
#include "core/net/upload_connection.h"
#include "media/media_log.h"
#include "platform/preferences.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QUrlQuery>
#include <QtEndian>

#include <stdexcept>

namespace {

// A failure that ends the attempt; its text goes into the log line.
class UploadFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

bool isSuccess(const QJsonObject &answer)
{
    return answer.value(QLatin1StringView("status")).toString() == QLatin1StringView("success");
}

// An integral JSON number, or none.
std::optional<qint64> integerOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number != double(qint64(number)) || number > 9.0e15 || number < -9.0e15)
        return std::nullopt;
    return qint64(number);
}

} // namespace

struct ResumableUpload::Attempt
{
    Latch done { false };
    std::optional<QString> address;
};

ResumableUpload::ResumableUpload(ApiClient &api, Preferences &preferences, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_preferences(preferences)
{ }

ResumableUpload::~ResumableUpload()
{
    m_lifetime.end();
}

QString ResumableUpload::storageKey(const QString &path, qint64 size, qint64 modifiedMs)
{
    const QByteArray digest = QCryptographicHash::hash(
        path.toUtf8() + '\n' + QByteArray::number(modifiedMs), QCryptographicHash::Sha256);
    const quint64 hash = qFromBigEndian<quint64>(digest.constData());
    return QStringLiteral("resumable_v1_%1_%2").arg(hash).arg(size);
}

QCoro::Task<std::optional<QString>> ResumableUpload::upload(
    QString path, Progress onProgress, ShouldStop shouldStop)
{
    // Already on a server.
    if (path.startsWith(QLatin1StringView("http://")) || path.startsWith(QLatin1StringView("https://")))
        co_return path;

    const QFileInfo info(path);
    const QString key = storageKey(path, info.size(), info.lastModified().toMSecsSinceEpoch());
    const LifeGuard guard = m_lifetime.guard();
    // Two attempts on the same keys would send the same chunks twice and
    // overwrite each other's offsets: the later one waits its turn.
    while (const std::shared_ptr<Attempt> running = m_running.value(key)) {
        co_await running->done.wait();
        if (!guard.alive())
            co_return std::nullopt;
        if (running->address)
            co_return running->address;
    }
    auto mine = std::make_shared<Attempt>();
    m_running.insert(key, mine);
    std::optional<QString> address = co_await attempt(path, std::move(onProgress), std::move(shouldStop));
    if (guard.alive() && m_running.value(key) == mine)
        m_running.remove(key);
    mine->address = address;
    mine->done.open();
    co_return address;
}

// A fresh upload on the server; its id is stored with offset 0 so that a
// later attempt never resumes it at an older upload's offset.
QCoro::Task<QString> ResumableUpload::start(
    QString fileName, qint64 totalSize, QString idKey, QString offsetKey)
{
    // Built apart from the co_await: g++ 12 miscompiles an initializer list
    // inside a co_await expression.
    QJsonObject body;
    body.insert(QStringLiteral("filename"), fileName);
    body.insert(QStringLiteral("total_size"), totalSize);
    const QJsonObject answer = (co_await m_api.post(QStringLiteral("/upload/init"), body)).toObject();
    const QJsonValue id = answer.value(QLatin1StringView("upload_id"));
    if (!isSuccess(answer) || !id.isString() || id.toString().isEmpty())
        throw UploadFailure("Failed to initialize chunk upload session");
    m_preferences.setString(idKey, id.toString());
    m_preferences.setInt(offsetKey, 0);
    co_return id.toString();
}

QCoro::Task<std::optional<QString>> ResumableUpload::attempt(
    QString path, Progress onProgress, ShouldStop shouldStop)
{
    try {
        QFile file(path);
        const QFileInfo info(path);
        if (!info.isFile())
            throw UploadFailure("the file cannot be read");
        const qint64 totalSize = info.size();
        if (totalSize > m_memoryLimit)
            throw UploadFailure("the file is larger than the in-memory limit");
        if (!file.open(QIODevice::ReadOnly))
            throw UploadFailure("the file cannot be read: " + file.errorString().toStdString());
        const QByteArray bytes = file.readAll();
        if (bytes.size() != totalSize)
            throw UploadFailure("the file cannot be read whole");
        file.close();
        const QString fileName = info.fileName();
        const QString key = storageKey(path, totalSize, info.lastModified().toMSecsSinceEpoch());
        const QString idKey = key + QLatin1StringView("_id");
        const QString offsetKey = key + QLatin1StringView("_offset");

        QString uploadId = m_preferences.getString(idKey).value_or(QString());
        qint64 offset = m_preferences.getInt(offsetKey).value_or(0);

        if (!uploadId.isEmpty() && offset != 0) {
            bool restart = false;
            try {
                QUrlQuery query;
                query.addQueryItem(QStringLiteral("upload_id"), uploadId);
                const QJsonObject answer
                    = (co_await m_api.get(QStringLiteral("/upload/status"), query)).toObject();
                const QJsonValue held = answer.value(QLatin1StringView("offset"));
                if (!isSuccess(answer)) {
                    restart = true;
                } else if (const std::optional<qint64> serverOffset = integerOf(held)) {
                    // Past the size or negative, the server's offset cannot
                    // belong to this file: taken as is, it would skip chunks.
                    if (*serverOffset < 0 || *serverOffset > totalSize)
                        restart = true;
                    else
                        offset = *serverOffset;
                }
                // An absent, null or non-integral offset keeps the stored one.
            } catch (const ApiError &e) {
                // A server that answered no knows no such upload; without an
                // answer the stored state is the best guess.
                restart = e.hasResponse();
            }
            if (restart) {
                offset = 0;
                try {
                    uploadId = co_await start(fileName, totalSize, idKey, offsetKey);
                } catch (const std::exception &e) {
                    qCInfo(lcMedia).noquote() << "ResumableUpload: a fresh start failed:" << e.what();
                }
            }
        } else {
            offset = 0;
            uploadId = co_await start(fileName, totalSize, idKey, offsetKey);
        }

        // The chunks go over one kept connection without Nagle's delay: through
        // ApiClient every 512 KiB request waited about 40 ms for its last piece.
        UploadConnection connection(m_api);
        while (offset < totalSize) {
            if (shouldStop && shouldStop())
                throw UploadFailure("Upload paused by user");
            const qint64 end = std::min(offset + kChunkSize, totalSize);
            ApiUpload chunk;
            chunk.data = bytes.mid(offset, end - offset);
            chunk.fileName = fileName;
            chunk.fields.append(qMakePair(QStringLiteral("upload_id"), uploadId));
            chunk.fields.append(qMakePair(QStringLiteral("offset"), QString::number(offset)));
            co_await connection.upload(QStringLiteral("/upload/chunk"), std::move(chunk));
            m_preferences.setInt(offsetKey, end);
            offset = end;
            if (onProgress)
                onProgress(double(end) / double(totalSize));
        }

        QJsonObject completeBody;
        completeBody.insert(QStringLiteral("upload_id"), uploadId);
        const QJsonObject answer
            = (co_await m_api.post(QStringLiteral("/upload/complete"), completeBody)).toObject();
        // The server took the complete step: whatever it answered, this
        // upload is over and a retry starts afresh.
        m_preferences.remove(idKey);
        m_preferences.remove(offsetKey);
        const std::optional<QString> address = m_api.uploadedFileUrl(answer);
        if (!address)
            throw UploadFailure("the server named no usable address for the upload");
        co_return address;
    } catch (const std::exception &e) {
        qCWarning(lcMedia).noquote() << "ResumableUpload: Chunk upload failed:" << e.what();
    }
    co_return std::nullopt;
}
