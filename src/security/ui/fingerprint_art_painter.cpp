/*
 * Turns the bytes of a key into a flower by fixed arithmetic, so that equal keys give equal
 * pictures at the same width.
 */
#include "security/ui/fingerprint_art_painter.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>

#include <numbers>

FingerprintArtPainter::FingerprintArtPainter(QByteArray key)
    : m_key(std::move(key))
{ }

int FingerprintArtPainter::petalCount() const
{
    if (m_key.size() < kColourBytes)
        return 0;
    // quint8 keeps a byte above 127 from turning negative where char is signed. A first byte of 13
    // gives 13 % 5 + 4 = 7 petals.
    return quint8(m_key.at(0)) % 5 + 4;
}

void FingerprintArtPainter::paint(QPainter &painter, double width) const
{
    const int count = petalCount();
    if (count == 0)
        return;
    // Indexes wrap round: with 8 petals the last dot asks for byte 8, which in a 7-byte key is
    // byte 1.
    const auto byte = [this](qsizetype i) { return quint8(m_key.at(i % m_key.size())); };
    const QColor petal(byte(1), byte(2), byte(3), 255);
    const QColor dot(byte(4), byte(5), byte(6), 200);
    const double radius = 0.45 * width;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.translate(width / 2, width / 2);
    for (int j = 0; j < count; ++j) {
        painter.save();
        painter.rotate(360.0 * j / count);
        // At width 140 the radius is 63, so a byte of 51 gives a petal 12.6 long.
        const double h = byte(j) / 255.0 * radius;
        QPainterPath path(QPointF(0, 0));
        path.quadTo(QPointF(0.5 * h, -0.3 * h), QPointF(0, -h));
        path.quadTo(QPointF(-0.5 * h, -0.3 * h), QPointF(0, 0));
        painter.setBrush(petal);
        painter.drawPath(path);
        const double k = byte(j + 1) / 255.0 * radius * 0.7;
        painter.setBrush(dot);
        painter.drawEllipse(QPointF(0, -0.5 * k), 0.35 * k, 0.35 * k);
        painter.restore();
    }
    painter.restore();
}
