// The luminance of a colour and the average colour of a picture file, which
// the chat screen and the settings page both use to tell light from dark.
#include "core/cache/picture_tone.h"

#include "support/picture_bytes.h"
#include "support/temp_file.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A white picture with a black rectangle of `w` x `h` in its centre.
QImage withDarkCentre(int width, int height, int w, int h)
{
    QImage image = filledPicture(width, height, Qt::white);
    for (int y = (height - h) / 2; y < (height + h) / 2; ++y)
        for (int x = (width - w) / 2; x < (width + w) / 2; ++x)
            image.setPixel(x, y, qRgb(0, 0, 0));
    return image;
}

TEST(PictureToneTest, RelativeLuminanceIsTheWcagFormulaAndIgnoresAlpha)
{
    struct Case
    {
        QRgb colour;
        double luminance;
        double tolerance;
    };
    const Case cases[] = {
        { 0xFF000000, 0.0, 0.0 },
        { 0xFFFFFFFF, 1.0, 1e-9 },
        { 0xFFFF0000, 0.2126, 1e-9 },
        { 0xFF00FF00, 0.7152, 1e-9 },
        { 0xFF0000FF, 0.0722, 1e-9 },
        // A mid grey is far darker than half once linearised.
        { 0xFF808080, 0.2158, 1e-3 },
        // Below the 0.03928 threshold a channel is only divided by 12.92.
        { 0xFF0A0A0A, 10.0 / 255.0 / 12.92, 1e-9 },
        // The settings' dark and light background swatches and the default.
        { 0xFF121212, 0.0060, 1e-3 },
        { 0xFFE5DDD5, 0.7318, 1e-3 },
        // The black accent at 87 %: its alpha plays no part.
        { 0xDD000000, 0.0, 0.0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::number(c.colour, 16).toStdString());
        EXPECT_NEAR(relativeLuminance(QColor::fromRgba(c.colour)), c.luminance, c.tolerance);
    }
    EXPECT_FALSE(isLightLuminance(relativeLuminance(QColor::fromRgb(0xFF121212))));
    EXPECT_TRUE(isLightLuminance(relativeLuminance(QColor::fromRgb(0xFFFFFFFF))));
    EXPECT_FALSE(isLightLuminance(0.5)) << "light means above one half";
}

TEST(PictureToneTest, ThePictureIsAveragedOverItsWholeAreaWhateverItsSizeAndFormat)
{
    QTemporaryDir dir;
    QImage halves = filledPicture(64, 64, Qt::black);
    for (int y = 0; y < 64; ++y)
        for (int x = 32; x < 64; ++x)
            halves.setPixel(x, y, qRgb(200, 0, 0));
    QImage mostlyWhite = filledPicture(900, 600, Qt::white);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 150; ++x)
            mostlyWhite.setPixel(x, y, qRgb(20, 20, 20));
    QImage mostlyDark = filledPicture(900, 600, QColor(20, 24, 30));
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 900; ++x)
            mostlyDark.setPixel(x, y, qRgb(255, 255, 255));

    struct Case
    {
        const char *what;
        QByteArray bytes;
        const char *name;
        QColor expected;
        int tolerance;
        bool light;
    };
    const Case cases[] = {
        { "half black, half dark red", encodedPicture(halves, "PNG"), "halves.png", QColor(100, 0, 0), 1, false },
        { "mostly white", encodedPicture(mostlyWhite, "PNG"), "white.png", QColor(216, 216, 216), 3, true },
        { "mostly dark", encodedPicture(mostlyDark, "JPEG", 90), "dark.jpg", QColor(59, 62, 68), 4, false },
        // A small dark centre must not decide the tone of a large light photo.
        { "a large photo dark only in its centre", encodedPicture(withDarkCentre(4000, 3000, 400, 300), "JPEG", 90),
            "centre.jpg", QColor(252, 252, 252), 4, true },
        { "a tall narrow strip", encodedPicture(filledPicture(3, 5000, QColor(0, 128, 255)), "PNG"), "strip.png",
            QColor(0, 128, 255), 2, false },
        { "one pixel", encodedPicture(filledPicture(1, 1, QColor(10, 200, 30)), "PNG"), "one.png", QColor(10, 200, 30), 0,
            false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = writeTempFile(dir, QLatin1String(c.name), c.bytes);
        const std::optional<QColor> average = averagePictureColor(path);
        ASSERT_TRUE(average.has_value());
        EXPECT_NEAR(average->red(), c.expected.red(), c.tolerance);
        EXPECT_NEAR(average->green(), c.expected.green(), c.tolerance);
        EXPECT_NEAR(average->blue(), c.expected.blue(), c.tolerance);
        EXPECT_EQ(average->alpha(), 255);
        EXPECT_EQ(isLightLuminance(relativeLuminance(*average)), c.light);
    }
}

TEST(PictureToneTest, FilesThatAreNoPictureOrClaimAHugeOneGiveNoToneAndSayWhy)
{
    QTemporaryDir dir;
    struct Case
    {
        const char *what;
        QString path;
    };
    const Case cases[] = {
        { "a missing file", dir.filePath(QStringLiteral("gone.png")) },
        { "an empty file", writeTempFile(dir, QStringLiteral("empty.jpg"), {}) },
        { "a text file named .png", writeTempFile(dir, QStringLiteral("note.png"), "just some words\n") },
        { "a PNG header claiming 40000 x 40000",
            writeTempFile(dir, QStringLiteral("huge.png"), pngClaiming(40000, 40000)) },
        { "a JPEG header claiming 40000 x 40000",
            writeTempFile(dir, QStringLiteral("huge.jpg"), jpegClaiming(40000, 40000)) },
        { "a folder", dir.path() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        EXPECT_FALSE(averagePictureColor(c.path, &error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
}

// Run under the sanitizers: whatever the bytes, an answer or none, never a
// crash or a read out of bounds.
TEST(PictureToneTest, DamagedAndTruncatedPngAndJpegFilesNeverBreakTheDecoder)
{
    QTemporaryDir dir;
    QImage picture(120, 80, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 2, y * 3, (x + y) % 256));
    int answered = 0;
    int refused = 0;
    for (const auto &[format, suffix] : { std::pair { "PNG", "png" }, std::pair { "JPEG", "jpg" } }) {
        const QByteArray whole = encodedPicture(picture, format, 85);
        std::vector<QByteArray> damaged;
        for (qsizetype cut = 0; cut < whole.size(); cut += qMax<qsizetype>(1, whole.size() / 40))
            damaged.push_back(whole.left(cut));
        quint32 seed = 12345;
        for (int round = 0; round < 40; ++round) {
            QByteArray bytes = whole;
            for (int flip = 0; flip < 1 + round % 8; ++flip) {
                seed = seed * 1103515245u + 12345u;
                bytes[qsizetype(seed % quint32(bytes.size()))] = char(seed >> 16);
            }
            damaged.push_back(bytes);
        }
        damaged.push_back(pngClaiming(0, 0));
        damaged.push_back(pngClaiming(0x7FFFFFFF, 1));
        damaged.push_back(jpegClaiming(0, 0));
        damaged.push_back(jpegClaiming(65535, 1));
        for (std::size_t i = 0; i < damaged.size(); ++i) {
            const QString path = writeTempFile(dir, QStringLiteral("damaged_%1.%2").arg(i).arg(QLatin1String(suffix)),
                damaged[i]);
            QString error;
            const std::optional<QColor> average = averagePictureColor(path, &error);
            if (average) {
                EXPECT_TRUE(average->isValid());
                ++answered;
            } else {
                EXPECT_FALSE(error.isEmpty());
                ++refused;
            }
        }
    }
    // Both kinds of outcome were reached, so the damage was real and the
    // decoders still read what they could.
    EXPECT_GT(answered, 0);
    EXPECT_GT(refused, 0);
}

} // namespace
