/*
 * Builds the placeholder of an empty page and starts its entrance from the constructor. A column
 * between two equal stretches holds the circle, the two texts and, if a label is given, a button
 * whose click is passed on as actionTriggered(). title() and message() read the texts back from
 * the labels, found by object name, so the names set in the constructor must match theirs.
 */
#include "home/ui/empty_state.h"

#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/pop_in_widget.h"
#include "core/ui/widgets/themed_label.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

class IconCircle : public PopInWidget
{
public:
    IconCircle(char16_t icon, QWidget *parent)
        : PopInWidget(parent)
        , m_icon(icon)
    {
        setFixedSize(88, 88);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme &c = AppTheme::current().scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Has to come before the drawing: the shapes below run from -44 to 44 around the origin,
        // which therefore must lie in the middle of the 88 px widget.
        applyProgress(p);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(c.primary, 0.12));
        p.drawEllipse(QRectF(-44, -44, 88, 88));
        p.setFont(AppTheme::iconFont(40));
        p.setPen(c.primary);
        p.drawText(QRectF(-44, -44, 88, 88), Qt::AlignCenter, QString(QChar(m_icon)));
    }

private:
    char16_t m_icon;
};

} // namespace

EmptyState::EmptyState(
    char16_t icon, const QString &title, const QString &message, const QString &actionLabel, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("emptyState"));
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(0);
    column->addStretch(1);

    auto *circle = new IconCircle(icon, this);
    column->addWidget(circle, 0, Qt::AlignHCenter);
    circle->setProgress(0, 0);
    // The circle owns the animation and is the context of its connection, so neither outlives the
    // circle if the page goes away within the 400 ms.
    auto *pop = new QVariantAnimation(circle);
    pop->setStartValue(0.0);
    pop->setEndValue(1.0);
    pop->setDuration(kPopInMs);
    pop->setEasingCurve(PopInWidget::overshootCurve());
    connect(pop, &QVariantAnimation::valueChanged, circle, [circle](const QVariant &v) {
        // The curve runs past 1 before it settles. The first argument takes the value as it is,
        // while the second is held to 0 to 1: 1.1 gives 1.1 and 1.0.
        circle->setProgress(v.toDouble(), std::clamp(v.toDouble(), 0.0, 1.0));
    });
    pop->start(QAbstractAnimation::DeleteWhenStopped);

    column->addSpacing(20);
    TextStyle titleStyle = theme.text().titleLarge;
    titleStyle.weight = QFont::Bold;
    QLabel *heading = themedLabel(title, titleStyle, c.onSurface, this);
    heading->setObjectName(QStringLiteral("emptyStateTitle"));
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    column->addSpacing(8);
    QLabel *text = themedLabel(message, theme.text().bodyMedium, c.onSurfaceVariant, this);
    text->setObjectName(QStringLiteral("emptyStateMessage"));
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    if (!actionLabel.isEmpty()) {
        column->addSpacing(28);
        auto *action = new MaterialButton(actionLabel, MaterialButton::Style::filled, this);
        action->setObjectName(QStringLiteral("emptyStateAction"));
        connect(action, &QAbstractButton::clicked, this, &EmptyState::actionTriggered);
        column->addWidget(action, 0, Qt::AlignHCenter);
        m_action = action;
    }
    column->addStretch(1);
}

QString EmptyState::title() const
{
    return findChild<QLabel *>(QStringLiteral("emptyStateTitle"))->text();
}

QString EmptyState::message() const
{
    return findChild<QLabel *>(QStringLiteral("emptyStateMessage"))->text();
}
