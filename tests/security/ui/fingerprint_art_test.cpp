// The key's flower: the same bytes give the same picture, byte 0 sets the
// petals, and short or empty keys draw only the faint circle without
// reading past their end (this test runs under the sanitizers). The key
// dialog sets the peer's key beside the user's own.
#include "core/app/locale_provider.h"
#include "security/ui/fingerprint_art.h"
#include "security/ui/fingerprint_art_painter.h"
#include "security/ui/key_compare_dialog.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// A fixed 32-byte key whose byte 0 is chosen by the caller. The others follow 37 * i + 101 modulo
// 256, so byte 1 is 138 and byte 5 is 30. Keys made with different arguments differ in byte 0
// alone.
QByteArray key32(quint8 first)
{
    QByteArray key(32, '\0');
    for (int i = 0; i < key.size(); ++i)
        key[i] = char(quint8(37 * i + 101));
    key[0] = char(first);
    return key;
}

// Paints without a widget on a transparent image, so a pixel's alpha tells whether the painter
// touched it.
QImage painted(const FingerprintArtPainter &painter)
{
    QImage image(FingerprintArt::kSize, FingerprintArt::kSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    painter.paint(p, FingerprintArt::kSize);
    p.end();
    return image;
}

// The empty render flags leave out the window background and child widgets, so only the widget's
// own painting lands on the white. Pictures of equal size can then be compared pixel by pixel.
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
    // Flipping the top bit moves the byte by 128, here from 30 to 158, a change large enough to
    // show in the picture.
    other[5] = char(quint8(other.at(5)) ^ 0x80); // one petal's length, one dot
    EXPECT_NE(first, painted(FingerprintArtPainter(other)));
    QByteArray recoloured = key32(7);
    recoloured[2] = char(quint8(recoloured.at(2)) ^ 0xFF); // the petals' green
    EXPECT_NE(first, painted(FingerprintArtPainter(recoloured)));
    EXPECT_FALSE(FingerprintArtPainter(key32(7)).shouldRepaint(FingerprintArtPainter(key32(7))));
    EXPECT_TRUE(FingerprintArtPainter(other).shouldRepaint(FingerprintArtPainter(key32(7))));
}

// The count is 4 + byte 0 % 5. For example, 255 % 5 is 0 and gives 4 petals, while 254 % 5 is 4
// and gives 8. The cases take both ends of the byte range.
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
        // Walks from the centre up and to the right, since y grows downwards, and counts the
        // painted pixels among 19 steps. It starts at 25 to keep clear of the middle, where petals
        // meet at any count.
        const int c = FingerprintArt::kSize / 2;
        int painted = 0;
        for (int d = 25; d < 44; ++d)
            painted += qAlpha(image.pixel(c + d, c - d)) > 0 ? 1 : 0;
        return painted;
    };
    QByteArray four = key32(0), eight = key32(4);
    // Starts at 1 to keep byte 0, which gives four petals in one key and eight in the other. With
    // the remaining bytes equal, only the petal count can explain the difference.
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
    // Over white, the centre's red must fall between 241 and 254: something is drawn there, but
    // barely. The corner below stays pure white because the circle does not reach it.
    EXPECT_LT(qRed(centre), 255); // the faint circle is there
    EXPECT_GT(qRed(centre), 240);
    EXPECT_EQ(circle.pixel(0, 0), qRgb(255, 255, 255));
    for (int n = 1; n < FingerprintArtPainter::kColourBytes; ++n) {
        SCOPED_TRACE(n);
        // Byte 0 is still 3 here, which would mean 7 petals in a long enough key. A count of 0
        // therefore comes from the length alone.
        FingerprintArt art(key32(3).left(n));
        EXPECT_EQ(art.painter().petalCount(), 0);
        EXPECT_EQ(grabbed(art), circle);
    }
    // Seven bytes are enough: the petals wrap around them.
    FingerprintArt seven(key32(3).left(7));
    // The 7 comes from byte 0, as 4 + 3 % 5, and not from the key having seven bytes.
    EXPECT_EQ(seven.painter().petalCount(), 7);
    EXPECT_NE(grabbed(seven), circle);
}

TEST(FingerprintArt, ASmallerSideDrawsTheSamePictureScaled)
{
    FingerprintArt large(key32(3));
    FingerprintArt small(key32(3), 70);
    EXPECT_EQ(small.size(), QSize(70, 70));
    const QImage expected = grabbed(large).scaled(70, 70, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage drawn = grabbed(small);
    // Antialiased edges differ by a shade; the petals and dots sit where the
    // large picture has them.
    int far = 0;
    for (int y = 0; y < 70; ++y) {
        for (int x = 0; x < 70; ++x) {
            const QRgb a = expected.pixel(x, y), b = drawn.pixel(x, y);
            // Adds up the differences in red, green and blue, and counts the pixel only above 90,
            // so soft edges pass. Fewer than 70 of the 4900 pixels may stray.
            if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b))
                > 90)
                ++far;
        }
    }
    EXPECT_LT(far, 70) << far << " pixels stray";
    FingerprintArt other(key32(4), 70);
    EXPECT_NE(drawn, grabbed(other));
}

TEST(KeyCompareDialog, TheKeyTextIsUpperCaseHexPairsJoinedBySingleSpaces)
{
    EXPECT_EQ(KeyCompareDialog::keyHex(QByteArray()), QString());
    EXPECT_EQ(KeyCompareDialog::keyHex(QByteArray::fromHex("00ff0a")), QStringLiteral("00 FF 0A"));
    // 32 bytes give 31 pairs followed by a space and one without, 95 characters in all, which is
    // what the pattern below demands.
    QByteArray key(32, '\0');
    for (int i = 0; i < key.size(); ++i)
        key[i] = char(i * 37 + 200);
    QString text = KeyCompareDialog::keyHex(key);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^([0-9A-F]{2} ){31}[0-9A-F]{2}$")).match(text).hasMatch())
        << text.toStdString();
    // Reading the text back must give the same bytes in the same order. remove() changes text
    // itself, so this check has to come after the pattern match.
    EXPECT_EQ(QByteArray::fromHex(text.remove(QLatin1Char(' ')).toLatin1()), key);
}

TEST(KeyCompareDialog, ThePeersKeyStandsBesideTheUsersOwnSmallerAndLabelledInTheUsersLanguage)
{
    const QByteArray peer = key32(7), own = key32(2);
    struct Case
    {
        const char *language;
        const char *peerLabel, *ownLabel;
    };
    const Case cases[] = {
        { "ru", "Ключ собеседника", "Ваш ключ" },
        { "en", "Their key", "Your key" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        LocaleProvider locale;
        locale.setLanguage(QLatin1String(c.language));
        // The last argument is the width available to the dialog, and it decides the layout: 1280
        // puts the keys side by side, 360 further down stacks them.
        KeyCompareDialog dialog(peer, own, locale, 1280);
        dialog.resize(dialog.sizeHint().expandedTo(QSize(520, 0)));
        // Shown before anything is measured, because the layout gives the children their final
        // places only then and mapTo() relies on them.
        dialog.show();
        EXPECT_EQ(dialog.peerArt()->painter().key(), peer);
        EXPECT_EQ(dialog.peerArt()->width(), FingerprintArt::kSize);
        EXPECT_EQ(dialog.peerHex()->text(), KeyCompareDialog::keyHex(peer));
        // A missing own half is allowed, as the last dialog of this test shows, so the pointer is
        // checked before it is used.
        ASSERT_NE(dialog.ownArt(), nullptr);
        EXPECT_EQ(dialog.ownArt()->painter().key(), own);
        EXPECT_EQ(dialog.ownArt()->width(), KeyCompareDialog::kOwnArtSize);
        EXPECT_LT(dialog.ownHex()->font().pixelSize(), dialog.peerHex()->font().pixelSize());
        EXPECT_EQ(dialog.ownHex()->text(), KeyCompareDialog::keyHex(own));
        EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("e2ePeerLabel"))->text(),
            QString::fromUtf8(c.peerLabel));
        EXPECT_EQ(
            dialog.findChild<QLabel *>(QStringLiteral("e2eOwnLabel"))->text(), QString::fromUtf8(c.ownLabel));
        // Beside it on a wide window, the own half to the right.
        EXPECT_GT(
            dialog.ownHex()->mapTo(&dialog, QPoint()).x(), dialog.peerHex()->mapTo(&dialog, QPoint()).x());
    }
    LocaleProvider locale;
    KeyCompareDialog narrow(peer, own, locale, 360);
    narrow.resize(narrow.sizeHint());
    narrow.show();
    EXPECT_GT(narrow.ownArt()->mapTo(&narrow, QPoint()).y(), narrow.peerHex()->mapTo(&narrow, QPoint()).y())
        << "one above the other on a narrow window";
    // Without an own key the dialog leaves out that whole half, picture and label, and still shows
    // the peer's key. Callers must expect ownArt() to be null then.
    KeyCompareDialog alone(peer, std::nullopt, locale, 1280);
    EXPECT_EQ(alone.ownArt(), nullptr);
    EXPECT_EQ(alone.findChild<QLabel *>(QStringLiteral("e2eOwnLabel")), nullptr);
    EXPECT_EQ(alone.peerArt()->painter().key(), peer);
}

} // namespace
