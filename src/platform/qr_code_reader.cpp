#include "platform/qr_code_reader.h"

#include <QImage>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

QStringList QrCodeReader::decode(const QImage &image)
{
    if (image.isNull())
        return {};
    // zxing reads luminance; Qt's conversion handles every source format.
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(
        gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum, int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);

    QStringList texts;
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        if (result.isValid())
            texts.append(QString::fromStdString(result.text()));
    }
    return texts;
}

QStringList QrCodeReader::decodeScaled(const QImage &image, int maxSide)
{
    if (image.isNull())
        return {};
    if (qMax(image.width(), image.height()) <= maxSide)
        return decode(image);
    return decode(image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}
