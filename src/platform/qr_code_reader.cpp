#include "platform/qr_code_reader.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace {

QStringList read(const ZXing::ImageView &view)
{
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

// Where zxing finds the colour channels of a 32-bit Qt format; none for
// other formats. Alpha is ignored: camera frames are opaque, and a picture's
// transparent pixels count as dark, as they do in Qt's own conversion.
std::optional<ZXing::ImageFormat> zxingFormat(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        // 0xAARRGGBB words: B, G, R, A in memory on little-endian machines.
        return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? ZXing::ImageFormat::BGRX
                                                             : ZXing::ImageFormat::XRGB;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return ZXing::ImageFormat::RGBX;
    case QImage::Format_Grayscale8:
        return ZXing::ImageFormat::Lum;
    default:
        return std::nullopt;
    }
}

// For each target pixel along one axis: the first source pixel it covers
// and the shares of it of `size` source pixels from there, in 12-bit fixed
// point (summing to 4096; taps past what it covers weigh nothing).
struct Taps
{
    int size = 1;
    std::vector<int> first;
    std::vector<int> weights; // `size` per target pixel
};

Taps areaTaps(int sourceSize, int targetSize)
{
    Taps taps;
    const double step = double(sourceSize) / targetSize;
    taps.size = int(std::ceil(step)) + 1;
    taps.first.resize(size_t(targetSize));
    taps.weights.assign(size_t(targetSize) * size_t(taps.size), 0);
    for (int i = 0; i < targetSize; ++i) {
        const double begin = i * step;
        const double end = std::min((i + 1) * step, double(sourceSize));
        const int first = std::min(int(begin), sourceSize - 1);
        const int last = std::min(int(std::ceil(end)) - 1, sourceSize - 1);
        taps.first[size_t(i)] = first;
        int *weights = taps.weights.data() + size_t(i) * size_t(taps.size);
        int sum = 0;
        for (int j = first; j <= last && j - first < taps.size; ++j) {
            const double covered = std::min(end, j + 1.0) - std::max(begin, double(j));
            weights[j - first] = int(std::lround(covered / (end - begin) * 4096));
            sum += weights[j - first];
        }
        // Rounding may miss by one or two: the first tap takes it up.
        weights[0] += 4096 - sum;
    }
    return taps;
}

// One row of 32-bit pixels to luminance, channels at compile-time offsets so
// that the loop vectorizes.
template <int R, int G, int B> void luminanceRow(const uchar *__restrict in, quint8 *__restrict lum, int w)
{
    for (int x = 0; x < w; ++x)
        lum[x] = quint8((306 * in[4 * x + R] + 601 * in[4 * x + G] + 117 * in[4 * x + B] + 0x200) >> 10);
}

// One row averaged across; `N` taps per target pixel, or taps.size when 0.
template <int N>
void averageRow(const quint8 *__restrict lum, const Taps &taps, quint16 *__restrict out, int width)
{
    const int count = N > 0 ? N : taps.size;
    const int *__restrict weight = taps.weights.data();
    const int *__restrict first = taps.first.data();
    for (int x = 0; x < width; ++x, weight += count) {
        const quint8 *from = lum + first[x];
        int sum = 0;
        for (int k = 0; k < count; ++k)
            sum += from[k] * weight[k];
        out[x] = quint16(sum >> 4);
    }
}

// The luminance of a 32-bit picture (zxing's weights), scaled down to
// `width` × `height` by averaging the source pixels each target pixel
// covers, which also evens out sensor noise. Qt's own conversion and smooth
// scaling would cost more than the decoding.
QImage scaledLuminance(const QImage &source, ZXing::ImageFormat format, int width, int height)
{
    const int w = source.width();
    const int h = source.height();
    const Taps across = areaTaps(w, width);
    const Taps down = areaTaps(h, height);

    // Each source row: its luminance (padded for the last taps), then
    // averaged across, keeping 8 fraction bits.
    std::vector<quint8> lumRow(static_cast<size_t>(w + across.size), 0);
    std::vector<quint16> rows(static_cast<size_t>(width) * size_t(h + down.size), 0);
    for (int y = 0; y < h; ++y) {
        quint8 *lum = lumRow.data();
        if (format == ZXing::ImageFormat::RGBX)
            luminanceRow<0, 1, 2>(source.constScanLine(y), lum, w);
        else if (format == ZXing::ImageFormat::XRGB)
            luminanceRow<1, 2, 3>(source.constScanLine(y), lum, w);
        else
            luminanceRow<2, 1, 0>(source.constScanLine(y), lum, w);
        quint16 *out = rows.data() + size_t(y) * size_t(width);
        switch (across.size) {
        case 2:
            averageRow<2>(lum, across, out, width);
            break;
        case 3:
            averageRow<3>(lum, across, out, width);
            break;
        case 4:
            averageRow<4>(lum, across, out, width);
            break;
        default:
            averageRow<0>(lum, across, out, width);
        }
    }

    QImage scaled(width, height, QImage::Format_Grayscale8);
    std::vector<int> sumRow(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        int *__restrict sums = sumRow.data();
        std::fill(sums, sums + width, 0);
        const int *weight = down.weights.data() + size_t(y) * size_t(down.size);
        for (int k = 0; k < down.size; ++k) {
            const int wk = weight[k];
            if (wk == 0)
                continue;
            const quint16 *__restrict row = rows.data() + size_t(down.first[size_t(y)] + k) * size_t(width);
            for (int x = 0; x < width; ++x)
                sums[x] += row[x] * wk;
        }
        uchar *__restrict out = scaled.scanLine(y);
        for (int x = 0; x < width; ++x)
            out[x] = uchar(std::min(255, (sums[x] + (1 << 19)) >> 20));
    }
    return scaled;
}

} // namespace

QStringList QrCodeReader::decode(const QImage &image)
{
    if (image.isNull())
        return {};
    if (const std::optional<ZXing::ImageFormat> format = zxingFormat(image.format()))
        return read(ZXing::ImageView(
            image.constBits(), image.width(), image.height(), *format, int(image.bytesPerLine())));
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    return read(ZXing::ImageView(
        gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum, int(gray.bytesPerLine())));
}

QStringList QrCodeReader::decodeScaled(const QImage &image, int maxSide)
{
    if (image.isNull())
        return {};
    const int longer = qMax(image.width(), image.height());
    if (longer <= maxSide)
        return decode(image);
    const QSize target = image.size().scaled(maxSide, maxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    std::optional<ZXing::ImageFormat> format = zxingFormat(image.format());
    if (format == ZXing::ImageFormat::Lum || !format) {
        // Rare for a camera: let Qt bring it to 32 bits first.
        const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        return decode(scaledLuminance(rgb, *zxingFormat(rgb.format()), target.width(), target.height()));
    }
    return decode(scaledLuminance(image, *format, target.width(), target.height()));
}
