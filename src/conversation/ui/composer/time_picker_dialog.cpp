/*
 * Builds a small dialog around a QTimeEdit and leaves closing it to the shared picker buttons.
 */
#include "conversation/ui/composer/time_picker_dialog.h"

#include "conversation/ui/composer/sheet_header.h"
#include "core/ui/theme/app_theme.h"

#include <QLabel>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <QVariant>

TimePickerDialog::TimePickerDialog(QTime initial, QWidget *parent)
    : QWidget(parent)
    , m_edit(new QTimeEdit(this))
{
    setObjectName(QStringLiteral("timePickerDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(12);
    auto *title = new QLabel(QStringLiteral("Выберите время"), this);
    title->setFont(AppTheme::font(AppTheme::current().text().titleMedium));
    column->addWidget(title);
    m_edit->setObjectName(QStringLiteral("time"));
    m_edit->setDisplayFormat(QStringLiteral("HH:mm"));
    // Rebuilt from hour and minute to drop the seconds, which the display hides: 14:05:37 becomes
    // 14:05:00.
    m_edit->setTime(QTime(initial.hour(), initial.minute()));
    QFont big = AppTheme::font(AppTheme::current().text().displaySmall);
    m_edit->setFont(big);
    column->addWidget(m_edit);
    // Reads the editor when OK is clicked, so the value includes the last edit.
    addPickerButtons(column, this, [this] { return QVariant(m_edit->time()); });
}
