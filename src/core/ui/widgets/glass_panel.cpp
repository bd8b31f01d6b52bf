/*
 * Paints a panel over a blurred picture of what lies beneath it. Showing, moving, resizing or a
 * palette change schedules a refresh; this renders the parent and the lower siblings into an
 * image, blurs it and keeps it for paintEvent(), which adds the tint, gradient and border. The
 * picture is not live: content that changes behind a still panel appears only after another
 * refreshBackdrop(). The shadow is a graphics effect, set apart from the painting.
 */
#include "core/ui/widgets/glass_panel.h"

#include "core/ui/theme/app_theme.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

namespace {

// One horizontal or vertical pass of a box blur over premultiplied ARGB.
void boxBlurPass(QImage &image, int radius, bool horizontal)
{
    const int w = image.width(), h = image.height();
    const int lines = horizontal ? h : w, length = horizontal ? w : h;
    // The result is written in place, so the line is copied first: the window still needs original
    // values of pixels already overwritten.
    std::vector<QRgb> line(static_cast<size_t>(length));
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> QRgb & {
            return horizontal ? reinterpret_cast<QRgb *>(image.scanLine(l))[i]
                              : reinterpret_cast<QRgb *>(image.scanLine(i))[l];
        };
        for (int i = 0; i < length; ++i)
            line[static_cast<size_t>(i)] = at(i);
        int sum[4] = { 0, 0, 0, 0 };
        auto add = [&](int i, int sign) {
            // Positions past either end repeat the edge pixel, so the borders do not darken.
            const QRgb c = line[static_cast<size_t>(std::clamp(i, 0, length - 1))];
            sum[0] += sign * qAlpha(c);
            sum[1] += sign * qRed(c);
            sum[2] += sign * qGreen(c);
            sum[3] += sign * qBlue(c);
        };
        // Fills the window around pixel 0; from there each step adds one pixel and drops one, so
        // the cost per pixel does not grow with the radius.
        for (int i = -radius; i <= radius; ++i)
            add(i, 1);
        const int span = 2 * radius + 1;
        for (int i = 0; i < length; ++i) {
            // With radius 1 the sum at pixel 0 covers -1 to 1; after writing, pixel 2 enters and
            // pixel -1 leaves. Colours are premultiplied, so averaging them with alpha keeps each
            // at or below it.
            at(i) = qRgba(sum[1] / span, sum[2] / span, sum[3] / span, sum[0] / span);
            add(i + radius + 1, 1);
            add(i - radius, -1);
        }
    }
}

// Three box blurs come close to a Gaussian of the given sigma.
void gaussianBlur(QImage &image, double sigma)
{
    if (sigma <= 0 || image.isNull())
        return;
    // The box radius whose three passes match the sigma: for sigma 4, the root of 65 is about
    // 8.06, half of it rounds to 4, a window of 9 pixels. At least 1, so that a small sigma still
    // blurs.
    const int radius
        = std::max(1, static_cast<int>(std::lround(std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0) / 2.0)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurPass(image, radius, true);
        boxBlurPass(image, radius, false);
    }
}

} // namespace

GlassPanel::GlassPanel(QWidget *child, double cornerRadius, const QMargins &padding,
    std::optional<Border> border, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_radius(cornerRadius)
    , m_border(std::move(border))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding);
    if (child)
        layout->addWidget(child);
    applyShadow();
}

void GlassPanel::applyShadow()
{
    const GlassStyle style = AppTheme::current().glassStyle();
    // A palette change comes here again and reuses the effect.
    auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(graphicsEffect());
    if (!shadow) {
        shadow = new QGraphicsDropShadowEffect(this);
        setGraphicsEffect(shadow);
    }
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 8);
    shadow->setColor(style.shadowColor);
}

// Showing often brings a move and a resize with it; the flag merges such a burst into one refresh,
// run when control returns to the event loop.
void GlassPanel::scheduleBackdrop()
{
    if (m_backdropPending)
        return;
    m_backdropPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared first, so that an event during the refresh can schedule the next one.
        m_backdropPending = false;
        refreshBackdrop();
    });
}

void GlassPanel::refreshBackdrop()
{
    QWidget *parent = parentWidget();
    if (!parent || size().isEmpty()) {
        m_backdrop = QImage();
        return;
    }
    const qreal dpr = devicePixelRatioF();
    // Sized in device pixels; with the ratio set, the painter below still works in logical
    // coordinates.
    QImage image(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(parent->palette().color(QPalette::Window));
    {
        QPainter painter(&image);
        // The parent's own painting, then every sibling that lies below this panel.
        parent->render(&painter, QPoint(), QRegion(geometry()), QWidget::DrawWindowBackground);
        // Qt keeps child widgets in stacking order, bottom first. Stopping at this panel leaves
        // out itself and whatever lies above it.
        for (QObject *object : parent->children()) {
            if (object == this)
                break;
            auto *sibling = qobject_cast<QWidget *>(object);
            if (!sibling || !sibling->isVisible() || !sibling->geometry().intersects(geometry()))
                continue;
            sibling->render(&painter, sibling->pos() - pos(), QRegion(),
                QWidget::DrawWindowBackground | QWidget::DrawChildren);
        }
    }
    // The blur is given in logical pixels but runs on device pixels: a ratio of 2 doubles the
    // sigma.
    gaussianBlur(image, AppTheme::current().glassStyle().blur * dpr);
    m_backdrop = image;
    update();
}

void GlassPanel::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    const GlassStyle style = theme.glassStyle();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    QPainterPath clip;
    clip.addRoundedRect(box, m_radius, m_radius);
    p.setClipPath(clip);
    if (!m_backdrop.isNull())
        p.drawImage(QPointF(0, 0), m_backdrop);
    p.fillRect(box, withOpacity(theme.scheme().surface, style.opacity));
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, style.gradientStart);
    gradient.setColorAt(1, style.gradientEnd);
    p.fillRect(box, gradient);
    // The border is stroked without the clip, inset by half its width; its radius shrinks by the
    // same amount, so its outer edge follows the panel's corner.
    p.setClipping(false);
    const QColor borderColor = m_border ? m_border->color : style.borderColor;
    const double borderWidth = m_border ? m_border->width : style.borderWidth;
    if (borderWidth > 0) {
        p.setPen(QPen(borderColor, borderWidth));
        p.setBrush(Qt::NoBrush);
        const double inset = borderWidth / 2;
        p.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), m_radius - inset, m_radius - inset);
    }
}

void GlassPanel::showEvent(QShowEvent *event)
{
    scheduleBackdrop();
    QWidget::showEvent(event);
}

void GlassPanel::moveEvent(QMoveEvent *event)
{
    scheduleBackdrop();
    QWidget::moveEvent(event);
}

void GlassPanel::resizeEvent(QResizeEvent *event)
{
    scheduleBackdrop();
    QWidget::resizeEvent(event);
}

void GlassPanel::changeEvent(QEvent *event)
{
    // The tint and gradient are read at each paint, but the shadow colour and the backdrop are
    // stored and must be renewed.
    if (event->type() == QEvent::PaletteChange) {
        applyShadow();
        scheduleBackdrop();
    }
    QWidget::changeEvent(event);
}
