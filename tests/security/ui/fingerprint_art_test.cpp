// The key's flower: the same bytes give the same picture, byte 0 sets the
// petals, and short or empty keys draw only the faint circle without
// reading past their end (this test runs under the sanitizers).
#include "security/ui/fingerprint_art.h"
#include "security/ui/fingerprint_art_painter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

QByteArray key32(quint8 first)
{
    QByteArray key(32, '\0');
    for (int i = 0; i < key.size(); ++i)
        key[i] = char(quint8(37 * i + 101));
    key[0] = char(first);
    return key;
}

QImage painted(const FingerprintArtPainter &painter)
{
    QImage image(FingerprintArt::kSize, FingerprintArt::kSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    painter.paint(p, FingerprintArt::kSize);
    p.end();
    return image;
}

QImage grabbed(FingerprintArt &art)
{
    QImage image(art.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    art.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

TEST(FingerprintArt, TheSameBytesDrawTheSamePictureAndOtherBytesAnother)
{
    const QImage first = painted(FingerprintArtPainter(key32(7)));
    EXPECT_EQ(first, painted(FingerprintArtPainter(key32(7))));
    QByteArray other = key32(7);
    other[5] = char(quint8(other.at(5)) ^ 0x80); // one petal's length, one dot
    EXPECT_NE(first, painted(FingerprintArtPainter(other)));
    QByteArray recoloured = key32(7);
    recoloured[2] = char(quint8(recoloured.at(2)) ^ 0xFF); // the petals' green
    EXPECT_NE(first, painted(FingerprintArtPainter(recoloured)));
    EXPECT_FALSE(FingerprintArtPainter(key32(7)).shouldRepaint(FingerprintArtPainter(key32(7))));
    EXPECT_TRUE(FingerprintArtPainter(other).shouldRepaint(FingerprintArtPainter(key32(7))));
}

TEST(FingerprintArt, ByteZeroModuloFiveSetsFourToEightPetals)
{
    const struct
    {
        quint8 first;
        int petals;
    } cases[] = { { 0, 4 }, { 5, 4 }, { 10, 4 }, { 255, 4 }, { 1, 5 }, { 4, 8 }, { 9, 8 }, { 254, 8 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.first));
        EXPECT_EQ(FingerprintArtPainter(key32(c.first)).petalCount(), c.petals);
    }
    // Four petals at right angles leave the diagonals bare; eight cover them.
    const auto onDiagonal = [](const QImage &image) {
        const int c = FingerprintArt::kSize / 2;
        int painted = 0;
        for (int d = 25; d < 44; ++d)
            painted += qAlpha(image.pixel(c + d, c - d)) > 0 ? 1 : 0;
        return painted;
    };
    QByteArray four = key32(0), eight = key32(4);
    for (int i = 1; i < 32; ++i) // the same long petals in both
        four[i] = eight[i] = char(255);
    const int bare = onDiagonal(painted(FingerprintArtPainter(four)));
    const int covered = onDiagonal(painted(FingerprintArtPainter(eight)));
    EXPECT_EQ(bare, 0);
    EXPECT_GT(covered, 8);
}

TEST(FingerprintArt, EmptyAndShortKeysDrawOnlyTheFaintCircle)
{
    FingerprintArt empty { QByteArray() };
    const QImage circle = grabbed(empty);
    const QRgb centre = circle.pixel(FingerprintArt::kSize / 2, FingerprintArt::kSize / 2);
    EXPECT_LT(qRed(centre), 255); // the faint circle is there
    EXPECT_GT(qRed(centre), 240);
    EXPECT_EQ(circle.pixel(0, 0), qRgb(255, 255, 255));
    for (int n = 1; n < FingerprintArtPainter::kColourBytes; ++n) {
        SCOPED_TRACE(n);
        FingerprintArt art(key32(3).left(n));
        EXPECT_EQ(art.painter().petalCount(), 0);
        EXPECT_EQ(grabbed(art), circle);
    }
    // Seven bytes are enough: the petals wrap around them.
    FingerprintArt seven(key32(3).left(7));
    EXPECT_EQ(seven.painter().petalCount(), 7);
    EXPECT_NE(grabbed(seven), circle);
}

} // namespace
