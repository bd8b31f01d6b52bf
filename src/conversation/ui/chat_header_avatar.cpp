/*
 * Paints a round avatar in one of three states, tried in this order: a picture, a plain disc
 * behind a progress ring, or a gradient with an icon. The ring is a child widget whose existence
 * is itself the loading state. Setting a picture does not remove the ring, so the caller ends
 * loading separately.
 */
#include "conversation/ui/chat_header_avatar.h"

#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/icon_label.h"
#include "core/ui/widgets/progress_ring.h"

#include <QPainter>
#include <QPainterPath>

ChatHeaderAvatar::ChatHeaderAvatar(
    int radius, QColor first, QColor second, char16_t icon, double iconScale, QWidget *parent)
    : QWidget(parent)
    , m_first(std::move(first))
    , m_second(std::move(second))
    , m_icon(icon)
    , m_iconScale(iconScale)
{
    setFixedSize(2 * radius, 2 * radius);
}

void ChatHeaderAvatar::setPicture(const QImage &picture)
{
    m_picture = picture;
    update();
}

void ChatHeaderAvatar::setLoading(bool loading)
{
    // Asking for the state it is in already changes nothing, so a second ring is never stacked on
    // the first.
    if (loading == bool(m_ring))
        return;
    if (loading) {
        // Radius 19 gives a widget 38 across and a ring size of 22.8. It is centred by hand, as
        // there is no layout here.
        m_ring = new ProgressRing(width() * 0.6, this);
        m_ring->setObjectName(QStringLiteral("avatarLoading"));
        m_ring->setColor(AppTheme::current().scheme().primary);
        m_ring->resize(m_ring->sizeHint());
        m_ring->move((width() - m_ring->width()) / 2, (height() - m_ring->height()) / 2);
        m_ring->show();
    } else {
        delete m_ring;
        m_ring = nullptr;
    }
    update();
}

void ChatHeaderAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    p.setClipPath(circle);
    if (!m_picture.isNull()) {
        // Covers the circle and crops the overhang evenly: a 100x50 picture in a 38x38 avatar
        // becomes 76x38 and is drawn from x = -19.
        const QImage scaled
            = m_picture.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.drawImage(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        return;
    }
    if (m_ring) {
        p.fillRect(rect(), AppTheme::current().scheme().surfaceContainerHigh);
        return;
    }
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, m_first);
    gradient.setColorAt(1, m_second);
    p.fillRect(rect(), gradient);
    // Half the width is the radius, so the scale is relative to it: 1.0 at radius 19 gives an icon
    // size of 19.
    paintIcon(p, QRectF(rect()), m_icon, m_iconScale * width() / 2, Qt::white);
}
