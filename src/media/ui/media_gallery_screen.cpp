/*
 * Shows one picture of a list at a time and leaves loading to the shared image cache. Opening,
 * resizing and turning pages all go through requestCurrent(), which asks the cache for the current
 * URL; the cache's signals then trigger a repaint, and paintEvent() draws whatever the cache holds
 * by then. m_index stays within the list, or 0 when the list is empty.
 */
#include "media/ui/media_gallery_screen.h"

#include "core/cache/network_image_cache.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/progress_ring.h"
#include "media/media_routes.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

// The start index is clamped: with three URLs, 7 becomes 2 and -1 becomes 0. An empty list is
// handled apart because its upper bound would be -1.
MediaGalleryScreen::MediaGalleryScreen(
    NetworkImageCache &images, QStringList urls, int startIndex, QWidget *parent)
    : QWidget(parent)
    , m_images(images)
    , m_urls(std::move(urls))
    , m_index(m_urls.isEmpty() ? 0 : qBound(0, startIndex, int(m_urls.size()) - 1))
    , m_ring(new ProgressRing(40, this))
    , m_close(new QToolButton(this))
{
    setObjectName(QString(MediaGalleryRoute::name));
    setFocusPolicy(Qt::StrongFocus);
    m_ring->setColor(Qt::white);
    m_close->setObjectName(QStringLiteral("galleryClose"));
    m_close->setToolTip(QStringLiteral("Закрыть (Esc)"));
    m_close->setText(QString(QChar(MaterialIcons::close)));
    m_close->setFont(AppTheme::iconFont(22));
    m_close->setFixedSize(44, 44);
    m_close->setStyleSheet(QStringLiteral("QToolButton { color: white; background: rgba(0,0,0,128);"
                                          " border: 1px solid rgba(255,255,255,90); border-radius: 22px; }"));
    connect(m_close, &QToolButton::clicked, this, &MediaGalleryScreen::close);
    // The cache also reports pictures that others requested, so only the current URL matters.
    // value() gives an empty string for an empty list, where at() would be out of range.
    auto repaintFor = [this](const QString &url) {
        if (url == m_urls.value(m_index)) {
            m_ring->setVisible(m_images.isLoading(url));
            update();
        }
    };
    connect(&m_images, &NetworkImageCache::imageLoaded, this, repaintFor);
    connect(&m_images, &NetworkImageCache::imageFailed, this, repaintFor);
}

QString MediaGalleryScreen::counterText() const
{
    return QStringLiteral("%1 из %2").arg(m_index + 1).arg(m_urls.size());
}

void MediaGalleryScreen::setCurrentIndex(int index)
{
    // Steps past either end are refused rather than wrapped, so the arrow keys can pass m_index -
    // 1 or m_index + 1 unchecked.
    if (m_urls.isEmpty() || index < 0 || index >= m_urls.size() || index == m_index)
        return;
    m_index = index;
    requestCurrent();
    update();
}

QSize MediaGalleryScreen::pictureBox() const
{
    // In device pixels: 800x600 at a ratio of 2 gives 1600x1200. request() and peek() must both be
    // given this same box.
    return size() * devicePixelRatioF();
}

void MediaGalleryScreen::requestCurrent()
{
    // Without a width there is no box to ask for yet; resizeEvent() calls again once there is one.
    if (m_urls.isEmpty() || width() <= 0)
        return;
    const QString url = m_urls.at(m_index);
    m_images.request(url, pictureBox());
    // Read after the request, so that the ring reflects a load it has just begun.
    m_ring->setVisible(m_images.isLoading(url));
}

void MediaGalleryScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_ring->move((width() - m_ring->width()) / 2, (height() - m_ring->height()) / 2);
    m_close->move(16, 10);
    // A new size means a new box, so the picture is requested again.
    requestCurrent();
}

void MediaGalleryScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::black);
    if (m_urls.isEmpty())
        return;
    const QString url = m_urls.at(m_index);
    const QImage image = m_images.peek(url, pictureBox());
    if (!image.isNull()) {
        // Back to logical pixels, then fitted to the widget: a 1600x800 image at a ratio of 2 is
        // 800x400, and in a 1000x1000 widget it becomes 1000x500, placed 250 from the top.
        QSizeF shown = QSizeF(image.size()) / devicePixelRatioF();
        shown = shown.scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF target(
            (width() - shown.width()) / 2, (height() - shown.height()) / 2, shown.width(), shown.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
    } else if (m_images.hasFailed(url)) {
        painter.setFont(AppTheme::iconFont(64));
        painter.setPen(QColor(158, 158, 158));
        painter.drawText(rect(), Qt::AlignCenter, QString(QChar(MaterialIcons::brokenImage)));
    }

    // The position, in a pill 20 above the bottom.
    QFont font = AppTheme::font(TextStyle { 14, QFont::Bold });
    // Must be set before fontMetrics() below, which measures with the painter's current font.
    painter.setFont(font);
    const QString counter = counterText();
    const int textWidth = painter.fontMetrics().horizontalAdvance(counter);
    // 16 of padding on each side: a text 40 wide in a widget 800 wide gives a pill 72 wide
    // starting at 364.
    const QRectF pill((width() - textWidth - 32) / 2.0, height() - 20 - 32, textWidth + 32, 32);
    QPainterPath path;
    path.addRoundedRect(pill, 16, 16);
    painter.fillPath(path, QColor(0, 0, 0, 128));
    painter.setPen(Qt::white);
    painter.drawText(pill, Qt::AlignCenter, counter);
}

void MediaGalleryScreen::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Left:
        setCurrentIndex(m_index - 1);
        return;
    case Qt::Key_Right:
        setCurrentIndex(m_index + 1);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// Hides QWidget::close(): it pops the screen from the navigator instead of closing the widget, and
// does nothing without a navigator.
void MediaGalleryScreen::close()
{
    if (Navigator *navigator = Navigator::of(this))
        navigator->pop();
}
