/*
 * Gets QR codes out of a picture on disk in two separate steps: pickQrImage() awaits the file
 * dialog and loads the image, readQrImage() decodes it synchronously. Both report failure as a
 * snack over the host widget.
 */
#include "security/ui/qr_image_file.h"

#include "core/app/app_context.h"
#include "core/async/life_guard.h"
#include "core/ui/navigation/show_snack.h"
#include "platform/file_dialogs.h"
#include "platform/qr_code_reader.h"

#include <QWidget>

QCoro::Task<std::optional<QImage>> pickQrImage(AppContext &context, QWidget *host)
{
    const LifeGuard guard(host);
    const std::optional<QString> path
        = co_await context.fileDialogs().openFile(QStringLiteral("Открыть изображение с QR-кодом"),
            QStringLiteral("Изображения (*.png *.jpg *.jpeg *.bmp *.gif *.webp)"));
    // Checked right after the suspension, because the snack below needs a living host.
    if (!path || !guard.alive())
        co_return std::nullopt;
    QImage image(*path);
    if (image.isNull()) {
        showSnack(host, QStringLiteral("Не удалось открыть изображение"), true);
        co_return std::nullopt;
    }
    co_return image;
}

QStringList readQrImage(const QImage &image, QWidget *host)
{
    const QStringList codes = QrCodeReader::decode(image);
    if (codes.isEmpty())
        showSnack(host, QStringLiteral("QR-код не найден"), true);
    // Still returned when empty, so callers must test the list.
    return codes;
}
