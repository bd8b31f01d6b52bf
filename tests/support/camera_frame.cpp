/*
 * Builds the frame in three layers: a grey background, the turned pictures, then scattered noise
 * dots. Both noise passes draw from one seeded generator, so changing the number or order of draws
 * changes the frame a given seed yields.
 */
#include "support/camera_frame.h"

#include <QPainter>
#include <QRandomGenerator>

QImage syntheticCameraFrame(const QList<QPair<QImage, QPointF>> &codes, qreal degrees, quint32 seed)
{
    QImage frame(1280, 720, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < frame.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(frame.scanLine(y));
        for (int x = 0; x < frame.width(); ++x) {
            const int grey = 60 + int(random.bounded(40));
            line[x] = qRgb(grey, grey, grey);
        }
    }
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const auto &[code, centre] : codes) {
        painter.save();
        painter.translate(centre);
        painter.rotate(degrees);
        // The origin now lies at the picture's centre: a code 200 pixels wide is drawn from -100,
        // so it turns about its middle.
        painter.drawImage(QPointF(-code.width() / 2.0, -code.height() / 2.0), code);
        painter.restore();
    }
    painter.end();
    // Sensor noise over the code too.
    for (int i = 0; i < 20000; ++i) {
        const int x = int(random.bounded(frame.width()));
        const int y = int(random.bounded(frame.height()));
        const int grey = int(random.bounded(256));
        frame.setPixel(x, y, qRgb(grey, grey, grey));
    }
    return frame;
}
