// QR codes drawn with libqrencode and read back with zxing-cpp, from clean
// pictures and from camera-like frames.
#include "platform/qr_code_painter.h"
#include "platform/qr_code_reader.h"
#include "support/camera_frame.h"
#include "support/thrown.h"

#include <gtest/gtest.h>

namespace {

const QString kLinkCode = QStringLiteral("qorv_sync:0f8fad5b-d9cb-469f-a165-70867728950e");

bool isWhite(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y) == QColor(Qt::white);
}

TEST(QrCodeTest, PaintedCodesReadBackAtEveryScale)
{
    struct Case
    {
        int logicalSize;
        qreal ratio;
    };
    for (const Case c : { Case { 200, 1.0 }, Case { 200, 2.0 }, Case { 200, 1.5 }, Case { 100, 1.0 } }) {
        const QImage image = QrCodePainter::paint(kLinkCode, c.logicalSize, c.ratio);
        EXPECT_EQ(image.width(), qRound(c.logicalSize * c.ratio)) << c.ratio;
        EXPECT_EQ(image.deviceIndependentSize(), QSizeF(c.logicalSize, c.logicalSize)) << c.ratio;
        EXPECT_EQ(QrCodeReader::decode(image), QStringList { kLinkCode }) << c.logicalSize << " " << c.ratio;
    }
    // Shrunk and enlarged after painting, as a screenshot or a photo would be.
    const QImage painted = QrCodePainter::paint(kLinkCode);
    for (int side : { 80, 137, 600 }) {
        const QImage scaled = painted.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        EXPECT_EQ(QrCodeReader::decode(scaled), QStringList { kLinkCode }) << side;
    }
}

TEST(QrCodeTest, CodesUseLevelMOnAWhitePanelWithAFourModuleQuietZone)
{
    // 46 bytes need version 4 (33 modules) at level M, version 3 would do at L.
    const QrCodePainter::Modules modules = QrCodePainter::encode(kLinkCode);
    EXPECT_EQ(modules.size, 33);
    // The finder pattern's corner module is dark.
    EXPECT_TRUE(modules.isDark(0, 0));

    const QImage image = QrCodePainter::paint(kLinkCode);
    const int modulePixels = 200 / (33 + 8);
    const int margin = (200 - modulePixels * 33) / 2;
    ASSERT_GE(margin, 4 * modulePixels);
    // Every pixel of the quiet zone along the middle of each edge is white,
    // and the first module inside it is dark.
    for (int offset = 20; offset < 180; ++offset) {
        for (int depth = 2; depth < margin; ++depth) {
            ASSERT_TRUE(isWhite(image, depth, offset) && isWhite(image, offset, depth)
                && isWhite(image, 199 - depth, offset) && isWhite(image, offset, 199 - depth))
                << offset << " " << depth;
        }
    }
    EXPECT_EQ(image.pixelColor(margin, margin), QColor(Qt::black));
    // Rounded corners: the very corner lies outside the panel.
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
}

TEST(QrCodeTest, RoundEyesReadBackAtEveryScaleAndAreRound)
{
    const QrCodePainter::Style round { true, 20 };
    for (const QString &text : { QStringLiteral("https://velmora.app/user/alice"),
             QStringLiteral("https://velmora.app/user/ваня_петров"),
             QStringLiteral("https://velmora.app/user/42") }) {
        for (const qreal ratio : { 1.0, 1.5, 2.0 }) {
            const QImage image = QrCodePainter::paint(text, 220, ratio, round);
            EXPECT_EQ(QrCodeReader::decode(image), QStringList { text }) << ratio;
        }
        const QImage painted = QrCodePainter::paint(text, 220, 1.0, round);
        for (int side : { 110, 440 }) {
            const QImage scaled = painted.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            EXPECT_EQ(QrCodeReader::decode(scaled), QStringList { text }) << side;
        }
    }
    // The top left eye: its corner module, dark in a square eye, lies outside
    // the ring; its centre is dark.
    const QString text = QStringLiteral("https://velmora.app/user/alice");
    const QrCodePainter::Modules modules = QrCodePainter::encode(text);
    const QImage image = QrCodePainter::paint(text, 220, 1.0, round);
    const int module = 220 / (modules.size + 8);
    // The middle of the eye's corner module, of its centre, and of its top edge.
    const int corner = int((220 - module * modules.size) / 2.0 + module / 2.0);
    const int centre = corner + 3 * module;
    EXPECT_TRUE(isWhite(image, corner, corner));
    EXPECT_EQ(image.pixelColor(centre, centre), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(centre, corner), QColor(Qt::black));
    // The panel's corners are rounded by 20: a point 4 px in is outside it,
    // inside the plain panel's smaller rounding.
    EXPECT_EQ(image.pixelColor(4, 4).alpha(), 0);
    const QImage square = QrCodePainter::paint(text, 220);
    EXPECT_EQ(square.pixelColor(4, 4), QColor(Qt::white));
    EXPECT_EQ(square.pixelColor(corner, corner), QColor(Qt::black));
}

TEST(QrCodeTest, CameraFramesAreReadAfterScalingDown)
{
    const QImage code = QrCodePainter::paint(kLinkCode, 300);
    for (qreal degrees : { 0.0, 4.0, -7.0 }) {
        const QImage frame = syntheticCameraFrame({ { code, QPointF(640, 360) } }, degrees, 7);
        EXPECT_EQ(QrCodeReader::decodeScaled(frame), QStringList { kLinkCode }) << degrees;
    }

    // Camera backends hand frames over in several layouts; each reads alike.
    const QImage frame = syntheticCameraFrame({ { code, QPointF(640, 360) } }, 3.0, 13);
    for (QImage::Format format :
        { QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBX8888,
            QImage::Format_RGBA8888, QImage::Format_RGB888, QImage::Format_Grayscale8 }) {
        const QImage converted = frame.convertToFormat(format);
        EXPECT_EQ(QrCodeReader::decodeScaled(converted), QStringList { kLinkCode }) << format;
        EXPECT_EQ(QrCodeReader::decode(converted), QStringList { kLinkCode }) << format;
    }

    const QString other = QStringLiteral("https://example.org/profile/42");
    const QImage two = syntheticCameraFrame(
        { { code, QPointF(330, 360) }, { QrCodePainter::paint(other, 300), QPointF(950, 360) } }, 2.0, 9);
    QStringList found = QrCodeReader::decodeScaled(two);
    found.sort();
    EXPECT_EQ(found, (QStringList { other, kLinkCode }));
}

TEST(QrCodeTest, PicturesWithoutACodeGiveNothingAndOversizedTextsAreRefused)
{
    EXPECT_TRUE(QrCodeReader::decode(QImage()).isEmpty());
    EXPECT_TRUE(QrCodeReader::decodeScaled(QImage()).isEmpty());
    EXPECT_TRUE(QrCodeReader::decodeScaled(syntheticCameraFrame({}, 0, 3)).isEmpty());
    QImage white(64, 64, QImage::Format_RGB32);
    white.fill(Qt::white);
    EXPECT_TRUE(QrCodeReader::decode(white).isEmpty());

    // Level M holds at most 2331 bytes.
    EXPECT_NO_THROW(QrCodePainter::encode(QString(2331, QLatin1Char('a'))));
    EXPECT_TRUE(thrown<QrCodeError>([] { QrCodePainter::encode(QString(2332, QLatin1Char('a'))); }));
    // Non-ASCII text survives the round trip as UTF-8.
    const QString cyrillic = QStringLiteral("Синхронизация ключей 🔑");
    EXPECT_EQ(QrCodeReader::decode(QrCodePainter::paint(cyrillic)), QStringList { cyrillic });
}

} // namespace
