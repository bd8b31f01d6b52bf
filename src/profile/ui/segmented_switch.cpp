/*
 * Lays text buttons over a painted track and slides a pill beneath the chosen one. A click goes
 * through setCurrent(), which starts the animation; each animation step moves m_pillAt and asks
 * for a repaint, and paintEvent() turns that fraction into a place.
 */
#include "profile/ui/segmented_switch.h"

#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/material_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVariantAnimation>

SegmentedSwitch::SegmentedSwitch(const QStringList &texts, const QStringList &names, QWidget *parent)
    : QWidget(parent)
    , m_slide(new QVariantAnimation(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(0);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        auto *button = new MaterialButton(texts.at(i), MaterialButton::Style::text, this);
        // A list of names shorter than the texts is fine: value() gives an empty name past its
        // end.
        button->setObjectName(names.value(i));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(button, &QAbstractButton::clicked, this, [this, i] {
            // Moved before the signal, so a listener that reads current() sees the new index.
            setCurrent(int(i));
            Q_EMIT selected(int(i));
        });
        row->addWidget(button, 1);
        m_buttons.append(button);
    }
    m_slide->setDuration(kSlideMs);
    m_slide->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_pillAt = value.toDouble();
        update();
    });
    restyle();
}

void SegmentedSwitch::setCurrent(int index)
{
    if (index == m_current || index < 0 || index >= m_buttons.size())
        return;
    m_current = index;
    m_slide->stop();
    // Starts from where the pill is drawn now, not from the old index. A change of mind at 0.6
    // slides back from 0.6 without a jump.
    m_slide->setStartValue(m_pillAt);
    m_slide->setEndValue(double(index));
    m_slide->start();
    restyle();
}

void SegmentedSwitch::setText(int index, const QString &text)
{
    // The index has to be valid; unlike setCurrent(), this does not check it.
    m_buttons.at(index)->setText(text);
}

void SegmentedSwitch::restyle()
{
    const ColorScheme &c = AppTheme::current().scheme();
    for (qsizetype i = 0; i < m_buttons.size(); ++i)
        m_buttons.at(i)->setAccentColor(i == m_current ? c.onPrimary : c.onSurfaceVariant);
}

void SegmentedSwitch::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        restyle();
    QWidget::changeEvent(event);
}

void SegmentedSwitch::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = AppTheme::current().scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.surfaceContainerHigh);
    const QRectF all = QRectF(rect());
    p.drawRoundedRect(all, all.height() / 2, all.height() / 2);
    if (m_buttons.isEmpty())
        return;
    // The inset of 4 matches the row's margins, so the pill lines up with the buttons. At a width
    // of 240 with two buttons, inner is 232 and half 116; midway, at m_pillAt 0.5, the pill starts
    // at 4 + 58 = 62.
    const QRectF inner = all.adjusted(4, 4, -4, -4);
    const double half = inner.width() / m_buttons.size();
    const QRectF pill(inner.left() + half * m_pillAt, inner.top(), half, inner.height());
    p.setBrush(c.primary);
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
}
