#pragma once

#include <QDate>
#include <QWidget>

class QCalendarWidget;

// A calendar limited to first … last; "OK" closes it with the chosen QDate,
// "Отмена" with nothing.
class DatePickerDialog : public QWidget
{
    Q_OBJECT
public:
    DatePickerDialog(QDate first, QDate last, QWidget *parent = nullptr);

    QCalendarWidget *calendar() const { return m_calendar; }

private:
    QCalendarWidget *m_calendar;
};
