#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// The picture to upload for an image file the user picked: a JPEG is
// written anew at quality 80 (turned upright as its EXIF says, since the new
// file carries no EXIF) into `folder`, under its own name with a unique
// suffix; another picture Qt can read goes as picked. None when the file is
// no readable picture or the copy cannot be written (logged). The decoding
// runs off the UI thread.
QCoro::Task<std::optional<QString>> imageForUpload(QString path, QString folder);

// The same work, done on the calling thread.
std::optional<QString> imageForUploadNow(const QString &path, const QString &folder);

inline constexpr int kUploadJpegQuality = 80;
