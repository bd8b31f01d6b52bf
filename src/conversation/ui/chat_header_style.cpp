/*
 * Holds the tap feedback and the entrance animation shared by the parts of the chat header. The
 * animation drives a widget's opacity and left margin from one value running from 0 to 1, then
 * removes its effect.
 */
#include "conversation/ui/chat_header_style.h"

#include "core/app/haptics.h"
#include "core/async/detach.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

void ChatHeaderStyle::pulse()
{
    detach(hapticConfirm(), QStringLiteral("ChatHeader: haptic"));
}

namespace {

// Runs 0 -> 1 over the duration, handing each step to `step`; owned by (and
// stopped with) the target.
QVariantAnimation *animate(
    QWidget *target, int durationMs, const QEasingCurve &curve, std::function<void(double)> step)
{
    auto *animation = new QVariantAnimation(target);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(durationMs);
    animation->setEasingCurve(curve);
    // Applied before the animation starts, so the widget is not seen at full opacity first.
    step(0.0);
    QObject::connect(animation, &QVariantAnimation::valueChanged, target,
        [step = std::move(step)](const QVariant &value) { step(value.toDouble()); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

} // namespace

void ChatHeaderStyle::fadeSlideIn(QWidget *widget, int durationMs, int distance)
{
    // A fade still running gives way to this one.
    for (QVariantAnimation *running :
        widget->findChildren<QVariantAnimation *>(QStringLiteral("fadeSlideIn"), Qt::FindDirectChildrenOnly))
        delete running;
    // Setting a new effect deletes the widget's previous one, hence the guarded pointer in the
    // step function.
    auto *effect = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(effect);
    QPointer<QWidget> target = widget;
    QPointer<QGraphicsOpacityEffect> fade = effect;
    QVariantAnimation *animation
        = animate(widget, durationMs, QEasingCurve::OutCubic, [target, fade, distance](double t) {
              if (!target || !fade)
                  return;
              fade->setOpacity(t);
              // With a distance of 10 the left margin is 10 at the start, 5 at t = 0.5 and 0 at
              // the end. The widget's own margins are overwritten and end at zero.
              target->setContentsMargins(qRound(distance * (1 - t)), 0, 0, 0);
              if (t >= 1.0) {
                  target->setContentsMargins(0, 0, 0, 0);
                  target->setGraphicsEffect(nullptr);
              }
          });
    // The name is how the next call finds this animation among the widget's children and stops it.
    animation->setObjectName(QStringLiteral("fadeSlideIn"));
}
