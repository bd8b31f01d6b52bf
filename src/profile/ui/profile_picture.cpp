/*
 * Draws a clickable picture, or a gradient with an icon while there is none, clipped to a circle
 * or a banner. setSource() empties the widget, then takes the picture from the cache at once or
 * starts load(), which fills it in later. m_url names the picture wanted now, and load() compares
 * against it so that a late answer cannot replace a newer choice.
 */
#include "profile/ui/profile_picture.h"

#include "core/async/detach.h"
#include "core/cache/network_image_cache.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr double kBannerRadius = 28;
} // namespace

ProfilePicture::ProfilePicture(Shape shape, char16_t placeholderIcon, QWidget *parent)
    : QAbstractButton(parent)
    , m_shape(shape)
    , m_icon(placeholderIcon)
{
    setCursor(Qt::PointingHandCursor);
}

void ProfilePicture::setSource(NetworkImageCache &cache, const std::optional<QUrl> &url)
{
    // The old picture goes first, so a new address never shows under the previous image while it
    // loads.
    m_picture = QImage();
    m_url = url.value_or(QUrl());
    update();
    if (!url)
        return;
    const QString address = url->toString();
    // The size asked for is in device pixels: 120 by 120 at a ratio of 2 asks for 240 by 240.
    // Before layout the widget may be empty, and a fixed size stands in.
    const QSize size = this->size().isEmpty() ? QSize(960, 200) : this->size() * devicePixelRatioF();
    const QImage held = cache.peek(address, size);
    if (!held.isNull()) {
        // The update() above only schedules painting, so a picture set here is still in time for
        // it.
        m_picture = held;
        return;
    }
    detach(load(cache, address, size), QStringLiteral("SettingsScreen: picture"));
}

// The address is taken by value because the coroutine outlives the caller's string.
QCoro::Task<void> ProfilePicture::load(NetworkImageCache &cache, QString url, QSize size)
{
    const LifeGuard guard(this);
    // The cache outlives every page; a failed picture keeps the placeholder.
    const QImage picture = co_await cache.load(url, size);
    // If address A is slow and B is set meanwhile, A's picture arrives to find B in m_url and is
    // dropped.
    if (!guard.alive() || m_url.toString() != url || picture.isNull())
        co_return;
    m_picture = picture;
    update();
}

void ProfilePicture::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = AppTheme::current().scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    QPainterPath shape;
    if (m_shape == Shape::circle) {
        // The inset of 2 leaves room for the ring drawn later, whose pen of 3 reaches 1.5 beyond
        // the outline.
        shape.addEllipse(box.adjusted(2, 2, -2, -2));
    } else {
        // Square above, rounded below.
        shape.addRoundedRect(box, kBannerRadius, kBannerRadius);
        shape.addRect(QRectF(box.left(), box.top(), box.width(), kBannerRadius));
        // The added strip overlaps the rounded rectangle. Under the default odd-even rule that
        // overlap would become a hole; winding keeps it filled.
        shape.setFillRule(Qt::WindingFill);
        shape = shape.simplified();
    }
    p.save();
    p.setClipPath(shape);
    if (!m_picture.isNull()) {
        // Cover: fill the shape, cut what overflows.
        const QSizeF scaled = QSizeF(m_picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2,
            scaled.width(), scaled.height());
        p.drawImage(target, m_picture);
    } else {
        QLinearGradient gradient(box.topLeft(), box.bottomRight());
        gradient.setColorAt(0, c.primaryContainer);
        gradient.setColorAt(1, c.tertiaryContainer);
        p.fillRect(box, gradient);
        p.setPen(withOpacity(c.onPrimaryContainer, 0.55));
        p.setFont(AppTheme::iconFont(m_shape == Shape::circle ? box.height() * 0.5 : 64));
        p.drawText(box, Qt::AlignCenter, QString(QChar(m_icon)));
    }
    // Ends the clip, which would otherwise cut the ring and the badge.
    p.restore();
    if (m_shape == Shape::circle) {
        p.setPen(QPen(c.surface, 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(box.adjusted(2, 2, -2, -2));
    }

    // The badge: a small round camera in the lower right corner.
    const double badge = m_shape == Shape::circle ? 28 : 34;
    const double inset = m_shape == Shape::circle ? 0 : 12;
    const QRectF badgeBox(box.right() - badge - inset, box.bottom() - badge - inset, badge, badge);
    p.setPen(QPen(c.surface, 2));
    p.setBrush(c.primary);
    p.drawEllipse(badgeBox);
    p.setPen(c.onPrimary);
    p.setFont(AppTheme::iconFont(badge * 0.55));
    p.drawText(badgeBox, Qt::AlignCenter, QString(QChar(MaterialIcons::edit)));
}
