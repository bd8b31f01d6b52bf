// The tone of a chat background picture as the settings page and the chat
// screen take it (decoded at a reduced size, averaged) against a full-size
// decode of the same file, the work of drawing the whole decoded picture
// into one pixel, rounds interleaved, medians compared. Target: at most a
// third of the full decode.
//
//   picture_tone_bench [width] [height] [rounds]

#include "bench/bench_stats.h"
#include "core/cache/picture_tone.h"

#include <QColor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A photo-like picture: smooth gradients with some detail, so that the JPEG
// is of a realistic size.
QImage photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int noise = ((x * 7919) ^ (y * 104729)) & 15;
            line[x] = qRgb((x * 255 / width + noise) & 255, (y * 255 / height + noise) & 255, ((x + y) / 24 + noise) & 255);
        }
    }
    return image;
}

// The peer: the whole picture decoded at full size and drawn into one pixel.
QColor fullDecodeToOnePixel(const QString &path)
{
    QImageReader reader(path);
    const QImage image = reader.read();
    QImage pixel(1, 1, QImage::Format_ARGB32);
    QPainter painter(&pixel);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, 1, 1), image, QRectF(image.rect()));
    painter.end();
    return pixel.pixelColor(0, 0);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int width = argc > 1 ? std::max(64, std::atoi(argv[1])) : 6000;
    const int height = argc > 2 ? std::max(64, std::atoi(argv[2])) : 4000;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 9;
    // A 6000 x 4000 picture passes the default 256 MB limit for the peer.
    QImageReader::setAllocationLimit(1024);

    QTemporaryDir scratch;
    const QString path = scratch.filePath(QStringLiteral("photo.jpg"));
    if (!scratch.isValid() || !photo(width, height).save(path, "JPEG", 90)) {
        std::fprintf(stderr, "cannot write the picture\n");
        return 1;
    }

    std::vector<double> toneMs, fullMs;
    for (int round = 0; round < rounds; ++round) {
        // Interleaved, so that a change of load touches both alike.
        QElapsedTimer timer;
        timer.start();
        const std::optional<QColor> tone = averagePictureColor(path);
        toneMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        const QColor full = fullDecodeToOnePixel(path);
        fullMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!tone || !full.isValid()) {
            std::fprintf(stderr, "a decode failed\n");
            return 1;
        }
    }
    const double tone = benchstats::median(toneMs);
    const double full = benchstats::median(fullMs);
    std::printf("%d x %d JPEG, %d rounds (medians)\n", width, height, rounds);
    std::printf("averagePictureColor (reduced decode, averaged): %.2f ms\n", tone);
    std::printf("full-size decode drawn into one pixel:          %.2f ms\n", full);
    std::printf("ratio %.3f (target at most 0.333): %s\n", tone / full, tone / full <= 1.0 / 3.0 ? "met" : "NOT met");
    return 0;
}
