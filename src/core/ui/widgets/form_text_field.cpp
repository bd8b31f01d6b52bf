/*
 * Combines a frameless line edit with a box that paints the fill, outline and label around it. The
 * box keeps no state of its own: at each paint it reads the editor's focus and text, the label and
 * the error message from the field. Whatever changes one of these must therefore update the box,
 * which the event filter, the textChanged connection and the setters do. The error label's text is
 * the only record of a failed validation, so validate() and reset() change both the message and
 * the outline's colour through it.
 */
#include "core/ui/widgets/form_text_field.h"

#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/icon_label.h"
#include "core/ui/widgets/themed_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
constexpr double kRadius = 12;
constexpr int kLabelInset = 16;
constexpr int kNotchPadding = 4;
constexpr int kTop = FormTextField::kLabelRoom;
} // namespace

// The outlined box: it paints the outline and the label; the editor, the
// leading icon and the trailing widget are its children.
class FormTextField::Box : public QWidget
{
public:
    Box(FormTextField *field)
        : QWidget(field)
        , m_field(field)
    {
        setFixedHeight(kTop + kBoxHeight);
        m_row = new QHBoxLayout(this);
        m_row->setContentsMargins(kLabelInset, kTop, 8, 0);
        m_row->setSpacing(12);
    }

    QHBoxLayout *row() const { return m_row; }

    // Decides both the label's place and its font, so a change of focus or text needs a repaint of
    // the box.
    bool floating() const { return m_field->m_editor->hasFocus() || !m_field->m_editor->text().isEmpty(); }

protected:
    // Watches the editor: its focus changes the outline and label, which the box paints. The event
    // itself goes on to the editor.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            update();
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        const ColorScheme &c = theme.scheme();
        const bool error = !m_field->errorText().isEmpty();
        const bool focused = m_field->m_editor->hasFocus();
        const bool enabled = isEnabled();
        // Later cases override earlier ones: an error beats focus, and a disabled field shows
        // neither.
        QColor outline = focused ? c.primary : c.outline;
        QColor labelColor = focused ? c.primary : c.onSurfaceVariant;
        if (error)
            outline = labelColor = c.error;
        if (!enabled) {
            outline = withOpacity(c.onSurface, 0.12);
            labelColor = withOpacity(c.onSurface, 0.38);
        }
        const double width = (focused && enabled) ? 2.0 : 1.0;

        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A faint fill keeps the text readable over a busy background.
        const QRectF outlineRect = QRectF(rect()).adjusted(0, kTop, 0, 0);
        QPainterPath box;
        box.addRoundedRect(outlineRect.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
        p.fillPath(box, withOpacity(c.surfaceContainerHighest, enabled ? 0.45 : 0.25));

        QFont labelFont = AppTheme::font(floating() ? theme.text().bodySmall : theme.text().bodyLarge);
        const QFontMetricsF fm(labelFont);
        // The editor is a child of the box, so its left edge is already in box coordinates; a
        // leading icon moves it, and the resting label with it.
        const double textLeft = m_field->m_editor->geometry().left();
        QRectF notch;
        // The gap for the floating label, centred on the outline's top edge. A label 60 px wide
        // gives a gap from x = 12 to x = 80: the inset of 16 less 4, then 60 plus 4 on each side.
        if (floating() && !m_field->m_label.isEmpty()) {
            notch = QRectF(kLabelInset - kNotchPadding, kTop - fm.height() / 2,
                fm.horizontalAdvance(m_field->m_label) + 2 * kNotchPadding, fm.height());
        }
        p.save();
        if (!notch.isNull()) {
            // Clips to the whole box minus the gap, so that the outline breaks behind the label.
            // The fill is painted before this and stays whole, and the restore below lifts the
            // clip before the label is drawn.
            QPainterPath clip;
            clip.addRect(QRectF(rect()));
            QPainterPath gap;
            gap.addRect(notch);
            p.setClipPath(clip.subtracted(gap));
        }
        p.setPen(QPen(outline, width));
        p.setBrush(Qt::NoBrush);
        // A stroke is centred on its path: moving it in by half its width keeps both the 1 px and
        // the 2 px outline inside the box.
        const double inset = width / 2;
        p.drawRoundedRect(outlineRect.adjusted(inset, inset, -inset, -inset), kRadius, kRadius);
        p.restore();

        if (m_field->m_label.isEmpty())
            return;
        p.setFont(labelFont);
        p.setPen(labelColor);
        if (floating()) {
            p.drawText(QRectF(kLabelInset, kTop - fm.height() / 2, fm.horizontalAdvance(m_field->m_label) + 2,
                           fm.height()),
                Qt::AlignLeft | Qt::AlignVCenter, m_field->m_label);
        } else {
            // At rest the label stands where the text will be, centred in the box's height and
            // elided to the editor's width.
            p.drawText(QRectF(textLeft, outlineRect.top(), m_field->m_editor->width(), outlineRect.height()),
                Qt::AlignLeft | Qt::AlignVCenter,
                fm.elidedText(m_field->m_label, Qt::ElideRight, m_field->m_editor->width()));
        }
    }

private:
    FormTextField *m_field;
    QHBoxLayout *m_row;
};

FormTextField::FormTextField(QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_box = new Box(this);
    m_editor = new QLineEdit(m_box);
    m_editor->setFrame(false);
    // The box paints the field; the editor only its text (a style sheet of an
    // ancestor would otherwise give it an opaque panel).
    m_editor->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    m_editor->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The box does not otherwise learn of the editor's focus.
    m_editor->installEventFilter(m_box);
    m_box->row()->addWidget(m_editor, 1);
    column->addWidget(m_box);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("fieldError"));
    m_error->setWordWrap(true);
    m_error->setContentsMargins(kLabelInset, 0, kLabelInset, 0);
    m_error->hide();
    column->addWidget(m_error);
    // Focus given to the field goes to its editor.
    setFocusProxy(m_editor);

    // Typing the first character or deleting the last moves the label, even when setText() does
    // it.
    connect(m_editor, &QLineEdit::textChanged, m_box, qOverload<>(&QWidget::update));
    connect(m_editor, &QLineEdit::returnPressed, this, &FormTextField::submitted);
    restyle();
}

QString FormTextField::text() const
{
    return m_editor->text();
}

void FormTextField::setText(const QString &text)
{
    m_editor->setText(text);
}

void FormTextField::setLabel(const QString &label)
{
    m_label = label;
    // The label is only painted, so accessibility tools need it as a name on the editor.
    m_editor->setAccessibleName(label);
    m_box->update();
}

void FormTextField::setLeadingIcon(char16_t codePoint)
{
    auto *icon = new IconLabel(codePoint, 22, m_box);
    icon->setObjectName(QStringLiteral("leadingIcon"));
    m_box->row()->insertWidget(0, icon);
    // Gives the new icon its colour, which depends on the theme and the enabled state.
    restyle();
}

void FormTextField::setTrailingWidget(QWidget *widget)
{
    widget->setParent(m_box);
    // Appended after the editor, whose stretch pushes it to the end of the row.
    m_box->row()->addWidget(widget);
}

// Without a validator the message is empty and any text passes. The box is repainted because the
// outline and label take the error colour from the message.
bool FormTextField::validate()
{
    const QString message = m_validator ? m_validator(m_editor->text()) : QString();
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
    m_box->update();
    return message.isEmpty();
}

void FormTextField::reset()
{
    m_error->clear();
    m_error->hide();
    m_box->update();
}

QString FormTextField::errorText() const
{
    return m_error->text();
}

// Copies theme colours and fonts into the child widgets, which keep them; the box needs none of
// this, as it reads the theme at each paint.
void FormTextField::restyle()
{
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    m_editor->setFont(AppTheme::font(theme.text().bodyLarge));
    QPalette pal = m_editor->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, c.onSurface);
    pal.setColor(QPalette::Disabled, QPalette::Text, withOpacity(c.onSurface, 0.38));
    pal.setColor(QPalette::Highlight, withOpacity(c.primary, 0.35));
    pal.setColor(QPalette::HighlightedText, c.onSurface);
    m_editor->setPalette(pal);
    m_error->setFont(AppTheme::font(theme.text().bodySmall));
    setTextColor(m_error, c.error);
    // Found by its object name, as the icon is optional and no member holds it.
    if (auto *icon = m_box->findChild<IconLabel *>(QStringLiteral("leadingIcon")))
        icon->setColor(isEnabled() ? c.onSurfaceVariant : withOpacity(c.onSurface, 0.38));
}

void FormTextField::changeEvent(QEvent *event)
{
    // A change of palette or of the enabled state makes the copied colours stale.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        restyle();
    QWidget::changeEvent(event);
}
