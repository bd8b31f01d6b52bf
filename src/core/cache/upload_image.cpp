/*
 * Turns a picked picture into the path to upload, with a plain function that does the work and a
 * coroutine that runs it on Qt's thread pool. A JPEG is decoded and encoded again into a new file;
 * another readable format gives back its own path, with nothing written.
 */
#include "core/cache/upload_image.h"

#include "core/core_log.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

std::optional<QString> imageForUploadNow(const QString &path, const QString &folder)
{
    QImageReader reader(path);
    // The content decides, not the name: a JPEG called "a.png" is still written anew.
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return std::nullopt;
    const QByteArray format = reader.format();
    if (format != "jpeg" && format != "jpg")
        return path;
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        qCWarning(lcCore) << "Could not decode the picked picture:" << reader.errorString();
        return std::nullopt;
    }
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        qCWarning(lcCore) << "No folder for the picture to upload";
        return std::nullopt;
    }
    // For example, "trip.old.jpeg" becomes "trip.old-" plus eight hex digits and ".jpg".
    const QString target = QDir(folder).filePath(QFileInfo(path).completeBaseName() + u'-'
        + QUuid::createUuid().toString(QUuid::Id128).left(8) + QStringLiteral(".jpg"));
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcCore) << "Could not write the picture to upload:" << file.errorString();
        return std::nullopt;
    }
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(kUploadJpegQuality);
    // The target appears only at commit(). A failed write skips it, and the QSaveFile then
    // discards its temporary file.
    if (!writer.write(image) || !file.commit()) {
        qCWarning(lcCore) << "Could not write the picture to upload:" << writer.errorString();
        return std::nullopt;
    }
    return target;
}

QCoro::Task<std::optional<QString>> imageForUpload(QString path, QString folder)
{
    co_return co_await QtConcurrent::run(imageForUploadNow, path, folder);
}
