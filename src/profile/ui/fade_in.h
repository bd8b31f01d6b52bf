#pragma once

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QWidget>

// Fades a newly shown widget in from transparent. The effect is switched off
// at the end: an opacity effect renders its widget offscreen on every paint.
// The animation stays a child of the widget, named "fadeIn".
inline QPropertyAnimation *fadeIn(QWidget *widget, int durationMs)
{
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0);
    widget->setGraphicsEffect(effect);
    auto *animation = new QPropertyAnimation(effect, "opacity", widget);
    animation->setObjectName(QStringLiteral("fadeIn"));
    animation->setDuration(durationMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(
        animation, &QPropertyAnimation::finished, effect, [effect] { effect->setEnabled(false); });
    animation->start();
    return animation;
}
