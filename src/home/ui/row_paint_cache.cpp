/*
 * Serves avatars and cut texts from two hash maps, drawing or measuring on a miss and keeping the
 * result. For avatars to be kept, setBackdrop has to come before drawAvatar, since its colours are
 * painted under the avatar and become part of its key.
 */
#include "home/ui/row_paint_cache.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>

void RowPaintCache::drawAvatar(QPainter &p, const QRectF &box, const QString &key,
    const std::function<void(QPainter &, const QRectF &)> &draw)
{
    if (!m_hasBackdrop) {
        p.save();
        draw(p, box);
        p.restore();
        return;
    }
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (box.size() * dpr).toSize();
    if (pixels.isEmpty())
        return;
    // The separator ends the caller's key, and the size is in device pixels: a box of 52 at a
    // ratio of 2 adds 104x104@2.
    const QString fullKey = key + u'\x1f' + QString::number(pixels.width()) + u'x' + QString::number(pixels.height())
        + u'@' + QString::number(dpr) + m_backdropKey;
    auto found = m_avatars.constFind(fullKey);
    if (found == m_avatars.constEnd()) {
        QPixmap pixmap(pixels);
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(m_window);
        {
            QPainter into(&pixmap);
            const QRectF at(QPointF(0, 0), box.size());
            if (m_tint.alpha() > 0)
                into.fillRect(at, m_tint);
            draw(into, at);
        }
        // Emptying comes before the insertion; the other way round, `found` would point into a
        // cleared map.
        if (m_avatars.size() >= kMaxAvatars)
            m_avatars.clear();
        found = m_avatars.insert(fullKey, pixmap);
    }
    p.drawPixmap(box.topLeft(), *found);
}

void RowPaintCache::setBackdrop(const QColor &window, const QColor &tint)
{
    m_hasBackdrop = true;
    // The test for an empty key lets the first call build one even if both colours equal the
    // members' initial values.
    if (m_window == window && m_tint == tint && !m_backdropKey.isEmpty())
        return;
    m_window = window;
    m_tint = tint;
    m_backdropKey = QStringLiteral(":on:%1:%2").arg(window.rgba()).arg(tint.rgba());
}

QString RowPaintCache::elided(int fontSlot, const QFont &font, const QString &text, int width)
{
    // The numbers come first, so a colon inside the text cannot be mistaken for a separator.
    QString key = QString::number(fontSlot) + u':' + QString::number(width) + u':' + text;
    auto found = m_texts.constFind(key);
    if (found != m_texts.constEnd())
        return *found;
    if (m_texts.size() >= kMaxTexts)
        m_texts.clear();
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
    m_texts.insert(std::move(key), shown);
    return shown;
}

void RowPaintCache::clear()
{
    // The backdrop stays set, so avatars drawn next are kept again.
    m_avatars.clear();
    m_texts.clear();
}
