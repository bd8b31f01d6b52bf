/*
 * Paints scroll bars through the application's style, but keeps the groove as a ready picture and
 * copies it instead of drawing it anew. drawComplexControl() decides whether a copy would give the
 * same pixels; if so it takes the picture from groove(), then lets the base style draw the
 * remaining parts on top. In every other case the base style draws everything.
 */
#include "conversation/ui/cached_groove_style.h"

#include <QApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include <cmath>

namespace {

// A plain copy is exact only without scaling, rotation, blending or a fractional offset: a dx of
// 10.5 fails, as its floor is 10. A scaled high-density screen fails too.
bool onWholeDevicePixels(const QPainter &painter)
{
    const QTransform &t = painter.deviceTransform();
    return t.type() <= QTransform::TxTranslate && std::floor(t.dx()) == t.dx() && std::floor(t.dy()) == t.dy()
        && painter.opacity() == 1.0 && painter.compositionMode() == QPainter::CompositionMode_SourceOver;
}

bool opaque(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 255)
                return false;
        }
    }
    return true;
}

} // namespace

// A new instance is created by name because QProxyStyle takes ownership of its base style, and the
// application's own must not be taken over.
CachedGrooveStyle::CachedGrooveStyle(QObject *parent)
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name()))
{
    setParent(parent);
}

const QImage &CachedGrooveStyle::groove(const QStyleOptionComplex &option, const QWidget *widget) const
{
    // The direction fits in the low 8 bits, below the shifted state. The position is left out, as
    // the picture is drawn from 0,0.
    const QString key = QStringLiteral("%1,%2,%3,%4")
                            .arg(option.rect.width())
                            .arg(option.rect.height())
                            .arg(option.palette.cacheKey())
                            .arg(int(option.state) << 8 | int(option.direction));
    // One picture is kept. A null result is remembered as well, so an unsuitable groove is not
    // rendered again for the same key.
    if (key == m_key)
        return m_groove;
    m_key = key;
    QImage picture(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    // Pixels the style leaves unpainted stay transparent, which opaque() then detects.
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        // The cast is dereferenced unchecked; the caller has already made sure that it succeeds.
        auto alone = *qstyleoption_cast<const QStyleOptionSlider *>(&option);
        alone.rect = QRect(QPoint(0, 0), option.rect.size());
        alone.subControls = SC_ScrollBarGroove;
        alone.activeSubControls = SC_None;
        QProxyStyle::drawComplexControl(CC_ScrollBar, &alone, &painter, widget);
    }
    m_groove = opaque(picture) ? picture.convertToFormat(QImage::Format_RGB32) : QImage();
    return m_groove;
}

void CachedGrooveStyle::drawComplexControl(
    ComplexControl control, const QStyleOptionComplex *option, QPainter *painter, const QWidget *widget) const
{
    const auto *slider = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !slider || !painter || !(slider->subControls & SC_ScrollBarGroove)
        || !painter->paintEngine() || painter->paintEngine()->type() != QPaintEngine::Raster
        || !onWholeDevicePixels(*painter)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QImage &picture = groove(*option, widget);
    if (picture.isNull()) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    painter->drawImage(option->rect.topLeft(), picture);
    QStyleOptionSlider rest = *slider;
    // Without this the base style would paint its groove over the copied one.
    rest.subControls &= ~SC_ScrollBarGroove;
    QProxyStyle::drawComplexControl(control, &rest, painter, widget);
}
