/*
 * Wraps an editor in a rounded outline that the field itself paints around it. The constructor
 * takes the editor into its layout, strips the editor's own frame and background, and watches it
 * for focus changes. Each change schedules a repaint, and paintEvent() asks the editor whether it
 * has focus.
 */
#include "core/ui/widgets/outlined_field.h"

#include "core/ui/theme/app_theme.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFrame>
#include <QPainter>
#include <QVBoxLayout>

OutlinedField::OutlinedField(QWidget *editor, QWidget *parent)
    : QWidget(parent)
    , m_editor(editor)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    // The layout makes the editor a child of the field, which then owns it. The editor must not be
    // null.
    layout->addWidget(editor);
    if (auto *frame = qobject_cast<QFrame *>(editor))
        frame->setFrameShape(QFrame::NoFrame);
    QPalette pal = editor->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    editor->setPalette(pal);
    if (auto *area = qobject_cast<QAbstractScrollArea *>(editor))
        area->viewport()->setAutoFillBackground(false);
    editor->setAttribute(Qt::WA_MacShowFocusRect, false);
    editor->installEventFilter(this);
    // Giving focus to the field passes it on to the editor.
    setFocusProxy(editor);
}

void OutlinedField::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = AppTheme::current().scheme();
    const bool focused = m_editor->hasFocus();
    const double w = focused ? 2.0 : 1.0;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(focused ? c.primary : (isEnabled() ? c.outline : withOpacity(c.onSurface, 0.12)), w));
    p.setBrush(Qt::NoBrush);
    // The inset of half the pen width keeps both the 1 px and the 2 px line wholly inside the
    // widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 12, 12);
}

bool OutlinedField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    // The event is only observed; passing it to the base lets it still reach the editor.
    return QWidget::eventFilter(watched, event);
}
