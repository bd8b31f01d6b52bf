#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QStringList>

#include <optional>

class AppContext;
class QWidget;

// The image-file path of the QR scanners, for desktops without a camera.

// Asks for an image file and opens it; nothing when the user picked none or
// `host` went away meanwhile, and a snack over `host` when the file is no
// picture.
QCoro::Task<std::optional<QImage>> pickQrImage(AppContext &context, QWidget *host);
// The codes in a picture as a whole; none found says so on a snack over `host`.
QStringList readQrImage(const QImage &image, QWidget *host);
