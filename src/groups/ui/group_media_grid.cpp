/*
 * Lays out JSON media items as square cells whose size follows from the widget's width, and paints
 * them from an image cache. Painting also drives loading: a picture cell the cache cannot fill yet
 * requests its image, and the cache's loaded or failed signal then repaints the grid. Painting and
 * click testing both take their geometry from cellRect, so a click hits what is drawn there.
 * Failed addresses are remembered until setItems brings a new list.
 */
#include "groups/ui/group_media_grid.h"

#include "core/cache/network_image_cache.h"
#include "core/net/json_util.h"
#include "core/store/media_items.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/icon_label.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

QString urlOf(const QJsonObject &item)
{
    return json::textOr(item, QLatin1StringView("file_url"));
}

} // namespace

GroupMediaGrid::GroupMediaGrid(NetworkImageCache &images, QWidget *parent)
    : QWidget(parent)
    , m_images(images)
{
    setObjectName(QStringLiteral("mediaGrid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag in the policy a layout would not ask heightForWidth, and the height could
    // not follow the row count.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&m_images, &NetworkImageCache::imageLoaded, this, [this] { update(); });
    connect(&m_images, &NetworkImageCache::imageFailed, this, [this](const QString &url) {
        m_failed.append(url);
        update();
    });
}

void GroupMediaGrid::setItems(QList<QJsonObject> items)
{
    m_items = std::move(items);
    // A new list gives every address a fresh try, even one that failed before.
    m_failed.clear();
    updateGeometry();
    update();
}

int GroupMediaGrid::cellSize(int width) const
{
    // Width 360 loses two gaps of 8, and 344 / 3 gives 114; the 2 px left over stay empty on the
    // right. The floor of 1 keeps very narrow widths from giving zero or negative cells.
    return qMax(1, (width - (kColumns - 1) * kSpacing) / kColumns);
}

int GroupMediaGrid::heightForWidth(int width) const
{
    // Rounds up: 7 items give (7 + 2) / 3 = 3 rows, and no items give 0.
    const int rows = int((m_items.size() + kColumns - 1) / kColumns);
    return rows == 0 ? 0 : rows * cellSize(width) + (rows - 1) * kSpacing;
}

QSize GroupMediaGrid::sizeHint() const
{
    const int width = this->width() > 0 ? this->width() : 360;
    return QSize(width, heightForWidth(width));
}

QRect GroupMediaGrid::cellRect(int index) const
{
    const int size = cellSize(width());
    const int row = index / kColumns;
    const int column = index % kColumns;
    return QRect(column * (size + kSpacing), row * (size + kSpacing), size, size);
}

void GroupMediaGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const ColorScheme &scheme = AppTheme::current().scheme();
    for (int i = 0; i < m_items.size(); ++i) {
        const QRect cell = cellRect(i);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(cell), 12, 12);
        p.save();
        p.setClipPath(clip);
        const QString url = urlOf(m_items.at(i));
        const QImage image = url.isEmpty() ? QImage() : m_images.peek(url, cell.size());
        if (!image.isNull()) {
            // Cropped to fill the square.
            const QSize scaled = image.size().scaled(cell.size(), Qt::KeepAspectRatioByExpanding);
            // A 200x100 picture in a 114 px cell scales to 228x114 and is centred, so the clip
            // cuts about 57 px from each side.
            const QRect target(cell.center() - QPoint(scaled.width() / 2, scaled.height() / 2), scaled);
            p.drawImage(target, image);
        } else {
            QColor tint = scheme.primary;
            tint.setAlphaF(0.12);
            p.fillRect(cell, tint);
            // A failed address is not requested again, since each failure repaints and would start
            // an endless loop. Videos are never requested and keep the tint unless the cache
            // already holds an image for their address.
            if (url.isEmpty() || m_failed.contains(url))
                paintIcon(p, cell, MaterialIcons::brokenImage, 28, scheme.onSurfaceVariant);
            else if (!isVideoItem(m_items.at(i)))
                m_images.request(url, cell.size());
        }
        if (isVideoItem(m_items.at(i)))
            paintIcon(p, cell, MaterialIcons::playArrow, 36, Qt::white);
        p.restore();
    }
}

void GroupMediaGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The gaps belong to no cell, so a click there emits nothing.
    for (int i = 0; i < m_items.size(); ++i) {
        if (cellRect(i).contains(event->position().toPoint())) {
            Q_EMIT activated(m_items.at(i));
            return;
        }
    }
}
