/*
 * Shows the splash page and keeps the first screen hidden behind it until takeChild() hands that
 * screen over. Both constructors go through build(), which lays out icon and title and prepares
 * one animation group; the first show event starts it. The screen comes in through adopt(), either
 * straight from the caller or from a maker that runs after the context's first frame or inside
 * takeChild(), whichever is earlier. Icon and background read the current theme while painting,
 * whereas the title gets its font and colour from restyle(), which a palette change runs again.
 */
#include "core/ui/shell/startup_gate.h"

#include "core/app/app_context.h"
#include "core/app/first_frame.h"
#include "core/ui/shell/startup_gate_view.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/pop_in_widget.h"
#include "core/ui/widgets/themed_label.h"

#include <QEasingCurve>
#include <QEvent>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPauseAnimation>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr int kIconSize = 90;
constexpr int kIconPadding = 12;
constexpr int kFallbackIconSize = 72;
constexpr int kGrowMs = 1000;
constexpr int kFadeInMs = 300;
constexpr int kTitleDelayMs = 400;

// Read as PNG, and only when the file is there: for a file it cannot find
// or place, Qt loads every image plug-in, all before the first frame.
QPixmap loadIcon()
{
    const QString path = QString::fromLatin1(StartupGate::kIconAsset);
    return QFile::exists(path) ? QPixmap(path, "PNG") : QPixmap();
}

// The application icon in its tinted circle; grows from nothing with an
// overshoot, so it is drawn in a box with room around the circle.
class SplashIcon : public PopInWidget
{
public:
    explicit SplashIcon(QWidget *parent)
        : PopInWidget(parent)
        , m_pixmap(loadIcon())
    {
        // The circle is 90 + 2 * 12 = 114 across and the box 114 * 3 / 2 = 171, so the icon can
        // overshoot to 1.5 times its size before the box clips it.
        const int circle = kIconSize + 2 * kIconPadding;
        setFixedSize(circle * 3 / 2, circle * 3 / 2);
        // Nothing shows before the animation starts.
        setProgress(0, 0);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (scale() <= 0 || opacity() <= 0)
            return;
        const ColorScheme &scheme = AppTheme::current().scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // All drawing below is centred on (0, 0), so this has to come before it.
        applyProgress(p);
        const double radius = (kIconSize + 2 * kIconPadding) / 2.0;
        const QColor fill = scheme.primaryContainer.isValid() ? scheme.primaryContainer : scheme.primary;
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(fill, 0.2));
        p.drawEllipse(QPointF(0, 0), radius, radius);
        // The pixmap is null when the asset is missing or is not readable as PNG; the icon-font
        // glyph then takes its place.
        if (!m_pixmap.isNull()) {
            p.drawPixmap(QRectF(-kIconSize / 2.0, -kIconSize / 2.0, kIconSize, kIconSize), m_pixmap,
                QRectF(m_pixmap.rect()));
            return;
        }
        // The circle was drawn with NoPen, and text drawn without a pen would not show.
        p.setPen(scheme.primary);
        p.setFont(AppTheme::iconFont(kFallbackIconSize));
        p.drawText(QRectF(-radius, -radius, 2 * radius, 2 * radius), Qt::AlignCenter,
            QString(QChar(MaterialIcons::forum)));
    }

private:
    QPixmap m_pixmap;
};

} // namespace

StartupGate::StartupGate(AppContext &context, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_view(new StartupGateView(this, context))
{
    setObjectName(QStringLiteral("StartupGate"));
    adopt(child);
    build();
}

StartupGate::StartupGate(AppContext &context, ChildMaker maker, QWidget *parent)
    : QWidget(parent)
    , m_makeChild(std::move(maker))
    , m_view(new StartupGateView(this, context))
{
    setObjectName(QStringLiteral("StartupGate"));
    build();
    // If takeChild() ran earlier, makeChild() finds no maker by then and does nothing.
    context.firstFrame().after(this, [this] { makeChild(); });
}

StartupGate::~StartupGate() = default;

// As a child widget the screen belongs to the gate, so one that is not taken is deleted with it.
// The explicit hide() matters: showing a parent also shows those children that were not hidden
// explicitly.
void StartupGate::adopt(QWidget *child)
{
    m_child = child;
    if (child) {
        child->setParent(this);
        child->hide();
    }
}

void StartupGate::makeChild()
{
    if (!m_makeChild)
        return;
    // The member is emptied before the maker runs, so a nested or later call returns at the top
    // and the screen is made once. The assignment is needed because a moved-from std::function is
    // not guaranteed to be empty.
    const ChildMaker make = std::move(m_makeChild);
    m_makeChild = nullptr;
    adopt(make());
}

// The returned widget has no parent, so the caller must place or delete it. Detaching it also
// keeps it alive when the gate is destroyed. A second call finds neither maker nor child and
// returns nullptr.
QWidget *StartupGate::takeChild()
{
    makeChild();
    QWidget *child = m_child;
    m_child = nullptr;
    if (child)
        child->setParent(nullptr);
    return child;
}

void StartupGate::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);

    auto *icon = new SplashIcon(this);
    m_icon = icon;
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    // The icon's box has room for the overshoot; the visible gap below the
    // circle stays 24.
    layout->addSpacing(24 - (icon->height() - (kIconSize + 2 * kIconPadding)) / 2);

    m_title = new QLabel(QStringLiteral("Velmora"), this);
    m_title->setObjectName(QStringLiteral("splashTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    // A label has no opacity of its own, so the effect supplies it; it starts at 0 because the
    // title's fade begins only after the delay.
    auto *titleOpacity = new QGraphicsOpacityEffect(m_title);
    titleOpacity->setOpacity(0);
    m_title->setGraphicsEffect(titleOpacity);
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    auto *grow = new QVariantAnimation(this);
    grow->setStartValue(0.0);
    grow->setEndValue(1.0);
    grow->setDuration(kGrowMs);
    const QEasingCurve overshoot = PopInWidget::overshootCurve();
    // One linear run from 0 to 1 drives two curves: the scale follows the overshoot, while the
    // opacity is full after 300 of the 1000 ms. At 150 ms t is 0.15 and the opacity 0.15 * 1000 /
    // 300 = 0.5; qMin holds it at 1 from 300 ms on.
    connect(grow, &QVariantAnimation::valueChanged, this, [icon, overshoot](const QVariant &value) {
        const double t = value.toDouble();
        icon->setProgress(overshoot.valueForProgress(t), qMin(1.0, t * kGrowMs / kFadeInMs));
    });

    auto *titleFade = new QPropertyAnimation(titleOpacity, "opacity", this);
    titleFade->setStartValue(0.0);
    titleFade->setEndValue(1.0);
    titleFade->setDuration(kFadeInMs);
    // The title is fully visible at 400 + 300 = 700 ms, before the icon's 1000 ms are over.
    auto *titleSequence = new QSequentialAnimationGroup(this);
    titleSequence->addPause(kTitleDelayMs);
    titleSequence->addAnimation(titleFade);

    auto *all = new QParallelAnimationGroup(this);
    all->addAnimation(grow);
    all->addAnimation(titleSequence);
    m_animations = all;
    restyle();
}

void StartupGate::restyle()
{
    const AppTheme &theme = AppTheme::current();
    QFont font = AppTheme::font(theme.text().headlineMedium);
    font.setBold(true);
    m_title->setFont(font);
    setTextColor(m_title, theme.scheme().onSurface);
    update();
}

void StartupGate::startAnimations()
{
    // A finished group is also Stopped, but its time stays at the end; the test for 0 keeps a
    // second show event from replaying the entry.
    if (m_animations->state() == QAbstractAnimation::Stopped && m_animations->currentTime() == 0)
        m_animations->start();
}

// Leaves the group stopped at its total duration, so a show event that follows does not start it
// again.
void StartupGate::finishAnimations()
{
    startAnimations();
    m_animations->setCurrentTime(m_animations->totalDuration());
    m_animations->stop();
}

void StartupGate::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    startAnimations();
}

void StartupGate::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppTheme::current().scheme().surface);
}

void StartupGate::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // m_title is null until build() has made it. AppTheme::apply() stores the new theme before it
    // sets the palette, so restyle() already reads the new colours here.
    if (event->type() == QEvent::PaletteChange && m_title)
        restyle();
}
