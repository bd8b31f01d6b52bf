/*
 * Draws a card by hand and animates it on hover. Entering and leaving go through setHovered(),
 * which runs the animation towards 4 or 0; each step stores m_lift and repaints, and paintEvent()
 * derives the card's offset and shadow strength from it. A mouse click and the Space, Return and
 * Enter keys have the same effect: tapped() is emitted first, then the callback runs if there is
 * one.
 */
#include "core/ui/widgets/quick_action_card.h"

#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/icon_label.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace {
constexpr int kPadding = 16;
constexpr int kIconSize = 26;
constexpr int kIconCircle = kIconSize + 2 * 12;
// Margin left free on all four sides of the card for the shadow; sizeHint() and paintEvent() must
// both count it.
constexpr int kShadow = 12;
constexpr double kRadius = 20;
} // namespace

QuickActionCard::QuickActionCard(char16_t icon, const QColor &color, const QString &title,
    const QString &subtitle, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_color(color)
    , m_title(title)
    , m_subtitle(subtitle)
    , m_onTap(std::move(onTap))
    , m_animation(new QVariantAnimation(this))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    m_animation->setDuration(200);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_lift = v.toDouble();
        update();
    });
}

// Reserves one title line and two subtitle lines, plus padding and shadow margin on both sides.
// Texts up to 160 px wide give 160 + 32 + 24 = 216 px; the height is 122 px plus the three text
// lines.
QSize QuickActionCard::sizeHint() const
{
    const QFontMetrics title(AppTheme::font({ 14, QFont::Bold }));
    const QFontMetrics subtitle(AppTheme::font({ 12 }));
    const int width
        = qMax(160, qMax(title.horizontalAdvance(m_title), subtitle.horizontalAdvance(m_subtitle)))
        + 2 * kPadding + 2 * kShadow;
    const int height
        = kIconCircle + 12 + title.height() + 4 + 2 * subtitle.height() + 2 * kPadding + 2 * kShadow;
    return { width, height };
}

void QuickActionCard::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    m_animation->stop();
    // Starting from the current lift keeps a reversal smooth: leaving at 2.5 px animates from 2.5
    // to 0 instead of jumping to 4 first.
    m_animation->setStartValue(m_lift);
    m_animation->setEndValue(hovered ? 4.0 : 0.0);
    m_animation->start();
    // Background and border switch with m_hovered at once, not with the lift.
    update();
}

void QuickActionCard::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    QWidget::enterEvent(event);
}

void QuickActionCard::leaveEvent(QEvent *event)
{
    setHovered(false);
    m_pressed = false;
    QWidget::leaveEvent(event);
}

void QuickActionCard::mousePressEvent(QMouseEvent *event)
{
    // The base class is not called, so the event stays accepted and does not go on to the parent,
    // whichever button was pressed.
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
}

void QuickActionCard::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs a left press on this card and a left release inside it, so dragging off before
    // letting go cancels it. It is worked out before m_pressed is cleared below.
    const bool click
        = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    update();
    if (click) {
        emit tapped();
        if (m_onTap)
            m_onTap();
    }
}

void QuickActionCard::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit tapped();
        if (m_onTap)
            m_onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QuickActionCard::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = AppTheme::current().scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At rest the card sits 4 px below the middle of its margins; a full lift of 4 brings it to
    // the middle.
    const QRectF box
        = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow).translated(0, 4 - m_lift);
    const double hover = m_lift / 4.0;

    if (hover > 0) {
        // A soft shadow in the card's colour, 6 px down.
        p.setPen(Qt::NoPen);
        // Six rounded rectangles, from 12 px outside the card down to 2 px, overlap into a soft
        // edge. Smaller ones are more opaque: at full hover the factor in the last brackets rises
        // from 1 - 12/14 = 0.14 to 1 - 2/14 = 0.86. Dividing by kShadow / 2 shares the opacity
        // among the six.
        for (int i = kShadow; i > 0; i -= 2) {
            p.setBrush(
                withOpacity(m_color, 0.12 * hover / (kShadow / 2.0) * (1.0 - double(i) / (kShadow + 2))));
            p.drawRoundedRect(box.adjusted(-i, -i + 6, i, i + 6), kRadius + i, kRadius + i);
        }
    }
    const QColor background = m_hovered ? c.surfaceContainerHigh : c.surfaceContainer;
    const QColor border = m_hovered ? withOpacity(m_color, 0.4) : withOpacity(c.outlineVariant, 0.2);
    p.setPen(QPen(border, 1.2));
    p.setBrush(background);
    p.drawRoundedRect(box, kRadius, kRadius);
    // Keyboard focus shows the same tint as a press.
    if (m_pressed || hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(m_color, 0.1));
        p.drawRoundedRect(box, kRadius, kRadius);
    }

    const QRectF content = box.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const QRectF circle(content.center().x() - kIconCircle / 2.0, content.top(), kIconCircle, kIconCircle);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(m_color, 0.12));
    p.drawEllipse(circle);
    paintIcon(p, circle, m_icon, kIconSize, m_color);

    const QFont titleFont = AppTheme::font({ 14, QFont::Bold });
    const QFont subtitleFont = AppTheme::font({ 12 });
    const QFontMetricsF tm(titleFont);
    double y = circle.bottom() + 12;
    p.setFont(titleFont);
    p.setPen(c.onSurface);
    p.drawText(QRectF(content.left(), y, content.width(), tm.height()), Qt::AlignHCenter | Qt::AlignTop,
        tm.elidedText(m_title, Qt::ElideRight, content.width()));
    y += tm.height() + 4;
    p.setFont(subtitleFont);
    p.setPen(c.onSurfaceVariant);
    // The subtitle wraps in whatever height is left, which is two lines when the card has its
    // hinted height.
    p.drawText(QRectF(content.left(), y, content.width(), content.bottom() - y),
        Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_subtitle);
}
