#pragma once

#include <QTime>
#include <QWidget>

class QTimeEdit;

// Hours and minutes; "OK" closes it with the chosen QTime, "Отмена" with
// nothing.
class TimePickerDialog : public QWidget
{
    Q_OBJECT
public:
    explicit TimePickerDialog(QTime initial, QWidget *parent = nullptr);

    QTimeEdit *timeEdit() const { return m_edit; }

private:
    QTimeEdit *m_edit;
};
