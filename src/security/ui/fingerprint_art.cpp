/*
 * Hosts a FingerprintArtPainter in a widget of fixed square size: the painter holds the key, and
 * the widget adds the circle behind the flower.
 */
#include "security/ui/fingerprint_art.h"

#include <QPainter>

FingerprintArt::FingerprintArt(QByteArray key, QWidget *parent)
    : FingerprintArt(std::move(key), kSize, parent)
{ }

FingerprintArt::FingerprintArt(QByteArray key, int side, QWidget *parent)
    : QWidget(parent)
    , m_painter(std::move(key))
{
    setObjectName(QStringLiteral("fingerprintArt"));
    setFixedSize(side, side);
}

void FingerprintArt::setKey(QByteArray key)
{
    FingerprintArtPainter next(std::move(key));
    // Asked before the assignment, while m_painter still holds the old key to compare with.
    const bool repaint = next.shouldRepaint(m_painter);
    m_painter = std::move(next);
    if (repaint)
        update();
}

void FingerprintArt::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, qRound(0.03 * 255)));
    p.drawEllipse(QRectF(0, 0, width(), width()));
    m_painter.paint(p, width());
}
