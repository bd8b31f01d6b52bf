#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QtEndian>

#include <gtest/gtest.h>

// Picture files made in memory: encoded pictures, and valid ones whose
// header claims another size than they hold (for decoders' size limits).

inline QByteArray encodedPicture(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, quality)) << format;
    return bytes;
}

inline QImage filledPicture(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

inline quint32 pngCrc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A valid PNG whose header claims `width` x `height`, its checksum made
// right so that only the size is wrong.
inline QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray png = encodedPicture(filledPicture(2, 2, Qt::gray), "PNG");
    // Signature (8), length (4), "IHDR" (4), then width and height.
    qToBigEndian(width, png.data() + 16);
    qToBigEndian(height, png.data() + 20);
    qToBigEndian(pngCrc32(png.mid(12, 17)), png.data() + 29);
    return png;
}

// A valid JPEG whose frame header claims `width` x `height`.
inline QByteArray jpegClaiming(quint16 width, quint16 height)
{
    QByteArray jpeg = encodedPicture(filledPicture(16, 16, Qt::gray), "JPEG");
    const qsizetype frame = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    EXPECT_GT(frame, 0);
    // Marker (2), length (2), precision (1), then height and width.
    qToBigEndian(height, jpeg.data() + frame + 5);
    qToBigEndian(width, jpeg.data() + frame + 7);
    return jpeg;
}
