/*
 * Draws the jump button and its badge from two sources: ScrollDownButtonView says whether it is
 * visible and how many messages are unread, and m_shown says how far the slide has come. A change
 * in the view goes to onViewChanged(), which moves m_shown towards 0 or 1, by animation or at
 * once. buttonRect() derives the place from m_shown for both painting and the tap test, and a tap
 * goes back to the view.
 */
#include "conversation/ui/scroll_down_button.h"

#include "conversation/scroll_down_button_view.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace {
constexpr int kBadgeHeight = 20;
constexpr QRgb kBadgeRed = 0xFFE53935;
} // namespace

ScrollDownButton::ScrollDownButton(ChatProvider *provider, QWidget *parent)
    : QWidget(parent)
    , m_view(new ScrollDownButtonView(nullptr, this))
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("scrollDownButton"));
    setCursor(Qt::PointingHandCursor);
    m_animation->setDuration(kShowMs);
    m_animation->setEasingCurve(QEasingCurve::OutBack);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // The OutBack curve overshoots, so this passes 1 for a moment while showing and drops
        // below 0 while hiding.
        m_shown = value.toDouble();
        update();
    });
    connect(m_view, &ScrollDownButtonView::changed, this, &ScrollDownButton::onViewChanged);
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setProvider(provider);
}

ScrollDownButton::~ScrollDownButton() = default;

void ScrollDownButton::setProvider(ChatProvider *provider)
{
    m_view->setProvider(provider);
    // Applies the new provider's state directly, without relying on a changed signal.
    onViewChanged();
}

void ScrollDownButton::setAnimationsEnabled(bool enabled)
{
    m_animate = enabled;
}

QString ScrollDownButton::badgeText() const
{
    return ScrollDownButtonView::badgeText(m_view->unreadCount());
}

QSize ScrollDownButton::sizeHint() const
{
    return { kButtonSize + 16, kButtonSize + 16 };
}

void ScrollDownButton::onViewChanged()
{
    const double target = m_view->isVisible() ? 1.0 : 0.0;
    // Follows the view and not m_shown: a button still fading out already lets clicks through to
    // the list.
    setAttribute(Qt::WA_TransparentForMouseEvents, !m_view->isVisible());
    setAccessibleName(badgeText());
    if (!m_animate) {
        m_animation->stop();
        m_shown = target;
        update();
        return;
    }
    // A new unread count during the slide needs a repaint, but must not restart the animation.
    if (m_animation->state() == QAbstractAnimation::Running && m_animation->endValue().toDouble() == target) {
        update();
        return;
    }
    m_animation->stop();
    // Starts from where the button is now, so a reversal at 0.6 runs from 0.6 to 0 without a jump.
    // When already at rest on the target it runs from 1 to 1 and moves nothing.
    m_animation->setStartValue(m_shown);
    m_animation->setEndValue(target);
    m_animation->start();
    update();
}

QRectF ScrollDownButton::buttonRect() const
{
    const double x = (width() - kButtonSize) / 2.0;
    // At a height of 64 the button rests at y = 64 - 48 - 4 = 12; with m_shown at 0 it is 72 px
    // lower, at 84, below the widget.
    const double y = height() - kButtonSize - 4 + (1.0 - m_shown) * 1.5 * kButtonSize;
    return { x, y, double(kButtonSize), double(kButtonSize) };
}

void ScrollDownButton::paintEvent(QPaintEvent *)
{
    if (m_shown <= 0)
        return;
    const ColorScheme &c = AppTheme::current().scheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The overshoot past 1 is meant for the position, not for the opacity.
    painter.setOpacity(std::clamp(m_shown, 0.0, 1.0));
    const QRectF button = buttonRect();
    painter.setPen(QPen(c.outlineVariant, 1));
    painter.setBrush(c.surfaceContainerHigh);
    painter.drawEllipse(button);
    painter.setFont(AppTheme::iconFont(28));
    painter.setPen(c.onSurface);
    painter.drawText(button, Qt::AlignCenter, QString(QChar(MaterialIcons::keyboardArrowDown)));
    const QString badge = badgeText();
    if (!badge.isEmpty()) {
        QFont font = AppTheme::font(TextStyle { 11, QFont::Bold });
        painter.setFont(font);
        // At least as wide as high, so a short count sits in a circle: 7 px of text gives 20, 18
        // px gives 28. The pill is centred on the button's top edge.
        const double w = std::max<double>(kBadgeHeight, QFontMetricsF(font).horizontalAdvance(badge) + 10);
        const QRectF pill(button.center().x() - w / 2, button.top() - kBadgeHeight / 2.0, w, kBadgeHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(kBadgeRed));
        painter.drawRoundedRect(pill, kBadgeHeight / 2.0, kBadgeHeight / 2.0);
        painter.setPen(Qt::white);
        painter.drawText(pill, Qt::AlignCenter, badge);
    }
}

void ScrollDownButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_view->isVisible() && buttonRect().contains(event->position()))
        m_view->tap();
}
