/*
 * Shows a pixmap over a widget and fades it away. fadeOutPicture() creates the frame, and an
 * animation owned by that frame drives setOpacity() until the frame deletes itself.
 */
#include "core/ui/widgets/picture_frame.h"

#include <QPainter>
#include <QVariantAnimation>

PictureFrame::PictureFrame(const QPixmap &picture, QWidget *parent)
    : QWidget(parent)
    , m_picture(picture)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PictureFrame::setOpacity(double opacity)
{
    m_opacity = opacity;
    update();
}

void PictureFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setOpacity(m_opacity);
    p.drawPixmap(0, 0, m_picture);
}

void fadeOutPicture(const QPixmap &picture, QWidget *parent, int durationMs, QEasingCurve::Type curve)
{
    auto *view = new PictureFrame(picture, parent);
    // The geometry is taken once, so a later resize of parent is not followed. parent must not be
    // null.
    view->setGeometry(parent->rect());
    view->show();
    view->raise();
    auto *animation = new QVariantAnimation(view);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    animation->setDuration(durationMs);
    animation->setEasingCurve(curve);
    QObject::connect(animation, &QVariantAnimation::valueChanged, view,
        [view](const QVariant &v) { view->setOpacity(v.toDouble()); });
    // Deferred because the sender is a child of view: deleting view at once would destroy the
    // animation during its own signal.
    QObject::connect(animation, &QVariantAnimation::finished, view, &QObject::deleteLater);
    animation->start();
}
