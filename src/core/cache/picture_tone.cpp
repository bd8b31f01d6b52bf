#include "core/cache/picture_tone.h"

#include <QImage>
#include <QImageReader>

#include <cmath>

namespace {

double linear(double channel)
{
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// Whether a picture of this size, decoded whole, stays inside the allocation
// limit that QImageReader enforces. Checked up front because a decoder that
// scales while decoding would otherwise accept a picture that claims to be
// huge and spend seconds on it.
bool withinAllocationLimit(const QSize &size)
{
    const int limitMb = QImageReader::allocationLimit();
    if (limitMb <= 0)
        return true;
    const double bytes = double(size.width()) * double(size.height()) * 4.0;
    return bytes <= double(limitMb) * 1024.0 * 1024.0;
}

} // namespace

double relativeLuminance(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

std::optional<QColor> averagePictureColor(const QString &path, QString *error)
{
    const auto fail = [error](const QString &reason) -> std::optional<QColor> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    QImageReader reader(path);
    reader.setAutoTransform(false);
    const QSize full = reader.size();
    if (full.isValid()) {
        if (full.isEmpty())
            return fail(QStringLiteral("the picture has no pixels"));
        if (!withinAllocationLimit(full))
            return fail(QStringLiteral("the picture is too large (%1 x %2)").arg(full.width()).arg(full.height()));
        if (full.width() > kToneDecodeSide || full.height() > kToneDecodeSide)
            reader.setScaledSize(full.scaled(kToneDecodeSide, kToneDecodeSide, Qt::KeepAspectRatio)
                                     .expandedTo(QSize(1, 1)));
    }
    const QImage image = reader.read();
    if (image.isNull())
        return fail(reader.errorString());
    // A reduced decode is already an average of its area; averaging its
    // pixels finishes the job over the whole picture.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    quint64 red = 0;
    quint64 green = 0;
    quint64 blue = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            red += qRed(line[x]);
            green += qGreen(line[x]);
            blue += qBlue(line[x]);
        }
    }
    const quint64 count = quint64(rgb.width()) * quint64(rgb.height());
    const auto mean = [count](quint64 sum) { return int((sum + count / 2) / count); };
    return QColor(mean(red), mean(green), mean(blue));
}
