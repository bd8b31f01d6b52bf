#include "conversation/ui/composer/date_picker_dialog.h"

#include "conversation/ui/composer/sheet_header.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/widgets/dialog_buttons.h"
#include "core/ui/widgets/material_button.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QVBoxLayout>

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
    QHBoxLayout *actions = dialogButtonRow(column);
    MaterialButton *cancel = dialogButton(
        actions, QStringLiteral("Отмена"), QStringLiteral("cancel"), MaterialButton::Style::text, this);
    connect(cancel, &QAbstractButton::clicked, this, [this] { closeComposerOverlay(this); });
    MaterialButton *ok = dialogButton(
        actions, QStringLiteral("OK"), QStringLiteral("ok"), MaterialButton::Style::text, this);
    connect(ok, &QAbstractButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->closeOverlay(this, m_calendar->selectedDate());
    });
    connect(m_calendar, &QCalendarWidget::activated, ok, &QAbstractButton::click);
    setMinimumSize(320, 320);
}
