/*
 * Turns a text into a square image of its QR code. encode() gets the module grid from libqrencode;
 * paint() lays a white panel, fits the grid to whole device pixels and fills the dark modules.
 * With circular eyes the loop leaves out the three finder patterns and paintCircularEye() draws
 * them afterwards.
 */
#include "platform/qr_code_painter.h"

#include <QPainter>
#include <QPainterPath>

#include <qrencode.h>

#include <cmath>
#include <memory>

QrCodePainter::Modules QrCodePainter::encode(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // Eight-bit mode as a whole: the encoder's own mode guessing would split
    // the text and may choose Kanji for bytes that merely look like it.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(
            int(utf8.size()), reinterpret_cast<const unsigned char *>(utf8.constData()), 0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        throw QrCodeError("the text does not fit in a QR code");
    Modules modules;
    modules.size = code->width;
    modules.dark.resize(qsizetype(code->width) * code->width);
    // Only the lowest bit of libqrencode's byte tells dark from light; the others describe the
    // module's role.
    for (qsizetype i = 0; i < modules.dark.size(); ++i)
        modules.dark[i] = char(code->data[i] & 1);
    return modules;
}

namespace {

constexpr int kEyeModules = 7;

// Whether the module lies in one of the three finder patterns (top left, top
// right, bottom left).
bool inEye(int x, int y, int size)
{
    // In a code of 21 modules the right and bottom bands begin at 14. The bottom right corner has
    // no finder pattern, so that pair is not tested.
    const bool left = x < kEyeModules;
    const bool right = x >= size - kEyeModules;
    const bool top = y < kEyeModules;
    const bool bottom = y >= size - kEyeModules;
    return (left && top) || (right && top) || (left && bottom);
}

void paintCircularEye(QPainter &painter, const QPointF &topLeft, qreal module)
{
    const qreal side = kEyeModules * module;
    const QPointF centre = topLeft + QPointF(side / 2, side / 2);
    QPainterPath ring;
    // Odd-even filling leaves the inner circle open: radii of 3.5 and 2.5 modules make a ring one
    // module thick, with a light gap of one module around the dot of radius 1.5.
    ring.setFillRule(Qt::OddEvenFill);
    ring.addEllipse(centre, side / 2, side / 2);
    ring.addEllipse(centre, side / 2 - module, side / 2 - module);
    painter.fillPath(ring, Qt::black);
    QPainterPath dot;
    dot.addEllipse(centre, 1.5 * module, 1.5 * module);
    painter.fillPath(dot, Qt::black);
}

} // namespace

QImage QrCodePainter::paint(const QString &text, int logicalSize, qreal devicePixelRatio)
{
    return paint(text, logicalSize, devicePixelRatio, Style());
}

QImage QrCodePainter::paint(const QString &text, int logicalSize, qreal devicePixelRatio, const Style &style)
{
    const Modules modules = encode(text);
    const int pixels = qMax(1, int(std::lround(logicalSize * devicePixelRatio)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // From here the painter works in logical pixels.
    image.setDevicePixelRatio(devicePixelRatio);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = logicalSize;
    QPainterPath panel;
    const qreal radius = style.cornerRadius < 0 ? side * 0.06 : style.cornerRadius;
    panel.addRoundedRect(QRectF(0, 0, side, side), radius, radius);
    painter.fillPath(panel, Qt::white);

    // Whole device pixels per module keep the edges sharp for the camera; the
    // code is centred in what is left over.
    const int total = modules.size + 2 * kQuietZoneModules;
    // With 200 pixels for 21 modules, total is 29 and 200 / 29 rounds down to 6; at ratio 1 the
    // code is 126 pixels wide and starts at 37.
    const qreal modulePixels = std::floor(pixels / qreal(total));
    if (modulePixels < 1)
        throw QrCodeError("the picture is too small for this QR code");
    const qreal module = modulePixels / devicePixelRatio;
    const qreal origin = (side - module * modules.size) / 2;
    // Without antialiasing, an origin that falls between two pixels still gives no grey module
    // edges.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int y = 0; y < modules.size; ++y) {
        for (int x = 0; x < modules.size; ++x) {
            if (style.circularEyes && inEye(x, y, modules.size))
                continue;
            if (modules.isDark(x, y))
                painter.fillRect(QRectF(origin + x * module, origin + y * module, module, module), Qt::black);
        }
    }
    if (style.circularEyes) {
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal far = origin + (modules.size - kEyeModules) * module;
        for (const QPointF &corner : { QPointF(origin, origin), QPointF(far, origin), QPointF(origin, far) })
            paintCircularEye(painter, corner, module);
    }
    return image;
}
