/*
 * Offers formatting buttons for the text selected in a RichTextController. A click changes the
 * controller or opens a sheet or dialog on it, and the lit state of the buttons is read back from
 * the selection's style whenever the selection or the document changes. Buttons and their style
 * keys sit in two lists read by the same index. On showing, an animation drives a scale that the
 * painting of the background uses.
 */
#include "conversation/ui/composer/quick_format_bar.h"

#include "conversation/ui/composer/color_sheet.h"
#include "conversation/ui/composer/font_family_sheet.h"
#include "conversation/ui/composer/format_attributes.h"
#include "conversation/ui/composer/format_toggle_button.h"
#include "conversation/ui/composer/link_dialog.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "richtext/rich_text_controller.h"

#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QShowEvent>
#include <QVariantAnimation>

QuickFormatBar::QuickFormatBar(RichTextController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(&controller)
    , m_popIn(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("quickFormatBar"));
    setFocusPolicy(Qt::NoFocus);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(2);
    RichTextController *c = &controller;
    // Each button has to be added through here: it appends to both lists together, and refresh()
    // pairs them by index. An empty key marks a button that never lights up.
    const auto add
        = [&](char16_t icon, const QString &tooltip, const QString &activeKey, std::function<void()> action) {
              const bool active = !activeKey.isEmpty() && c->selectionStyle().contains(activeKey);
              auto *button = new FormatToggleButton(icon, tooltip, std::move(action), active, this);
              m_controls.append(button);
              m_activeKeys.append(activeKey);
              row->addWidget(button);
          };
    // The actions hold the plain controller pointer, so the controller has to live as long as the
    // buttons can be clicked; the QPointer member guards only refresh().
    const auto toggle = [c](QString key) { return [c, key] { toggleInlineAttribute(*c, { key, true }); }; };
    add(MaterialIcons::formatBold, QStringLiteral("Жирный"), QStringLiteral("bold"),
        toggle(QStringLiteral("bold")));
    add(MaterialIcons::formatItalic, QStringLiteral("Курсив"), QStringLiteral("italic"),
        toggle(QStringLiteral("italic")));
    add(MaterialIcons::formatUnderlined, QStringLiteral("Подчеркнутый"), QStringLiteral("underline"),
        toggle(QStringLiteral("underline")));
    add(MaterialIcons::fontDownload, QStringLiteral("Шрифт"), QStringLiteral("font"),
        [this, c] { showFontFamilySheet(this, *c); });
    add(MaterialIcons::formatColorText, QStringLiteral("Цвет"), QStringLiteral("color"),
        [this, c] { showColorSheet(this, *c, false); });
    add(MaterialIcons::link, QStringLiteral("Ссылка"), QStringLiteral("link"),
        [this, c] { showLinkDialog(this, *c); });
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFixedSize(9, 24);
    line->setStyleSheet(QStringLiteral("color: %1").arg(AppTheme::current().scheme().outlineVariant.name()));
    row->addWidget(line);
    // Never active, and no alert: only the button's own pulse.
    add(MaterialIcons::formatClear, QStringLiteral("Очистить"), QString(), [c] { clearFormatting(*c); });

    QEasingCurve overshoot(QEasingCurve::BezierSpline);
    // The second control point lies above 1 (1.275), so the scale runs past full size for a moment
    // before it settles at 1.
    overshoot.addCubicBezierSegment(QPointF(0.175, 0.885), QPointF(0.32, 1.275), QPointF(1, 1));
    m_popIn->setEasingCurve(overshoot);
    m_popIn->setDuration(kPopInMs);
    m_popIn->setStartValue(0.0);
    m_popIn->setEndValue(1.0);
    connect(m_popIn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_scale = value.toDouble();
        update();
    });
    connect(&controller, &RichTextController::selectionChanged, this, &QuickFormatBar::refresh);
    connect(&controller, &RichTextController::documentChanged, this, &QuickFormatBar::refresh);
}

void QuickFormatBar::refresh()
{
    // The controller may be destroyed before the bar.
    if (!m_controller)
        return;
    // A key that is present counts as active whatever its value, so one test serves both bold and
    // a particular colour or link.
    const QJsonObject style = m_controller->selectionStyle();
    for (int i = 0; i < m_controls.size(); ++i)
        m_controls[i]->setActive(!m_activeKeys.at(i).isEmpty() && style.contains(m_activeKeys.at(i)));
}

void QuickFormatBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored; the animation is not played again for them.
    if (event->spontaneous())
        return;
    refresh();
    // Starting a running animation does nothing, so it is stopped first to begin again from zero.
    m_popIn->stop();
    m_popIn->start();
}

void QuickFormatBar::paintEvent(QPaintEvent *)
{
    // The pill grows from its centre; the controls on it follow once it stands.
    const ColorScheme &c = AppTheme::current().scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    // Moving the centre to the origin and back keeps it fixed while scaling: in a bar 200 wide at
    // scale 0.5, the left edge is drawn at 100 - 0.5 * 100 = 50.
    p.translate(centre);
    p.scale(m_scale, m_scale);
    p.translate(-centre);
    p.setPen(QPen(c.outlineVariant, 1));
    p.setBrush(c.surfaceContainerHigh);
    // The half-pixel inset keeps the one-pixel outline inside the widget, where its outer half
    // would otherwise be cut off.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}
