/*
 * Wraps a calendar and a pair of picker buttons into a dialog whose result is the date selected at
 * the moment of confirming.
 */
#include "conversation/ui/composer/date_picker_dialog.h"

#include "conversation/ui/composer/sheet_header.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QVBoxLayout>
#include <QVariant>

DatePickerDialog::DatePickerDialog(QDate first, QDate last, QWidget *parent)
    : QWidget(parent)
    , m_calendar(new QCalendarWidget(this))
{
    setObjectName(QStringLiteral("datePickerDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 12);
    m_calendar->setObjectName(QStringLiteral("calendar"));
    m_calendar->setDateRange(first, last);
    m_calendar->setSelectedDate(first);
    m_calendar->setGridVisible(false);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    column->addWidget(m_calendar, 1);
    QAbstractButton *ok
        = addPickerButtons(column, this, [this] { return QVariant(m_calendar->selectedDate()); });
    // Activating a day (a double click or Enter) clicks the OK button, so both ways of confirming
    // run the same code and return the same value.
    connect(m_calendar, &QCalendarWidget::activated, ok, &QAbstractButton::click);
    setMinimumSize(320, 320);
}
