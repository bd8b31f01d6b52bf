#pragma once

#include <QWidget>

class FormTextField;

// Asks for the 4-digit PIN that sealed a key file. Shown with
// Navigator::showDialog; closes with the field's text on "ОК", empty on
// "Отмена" (any other way of closing counts as not confirmed).
class PinEntryDialog : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPinLength = 4;

    explicit PinEntryDialog(QWidget *parent = nullptr);

    FormTextField *pinField() const { return m_field; }

    void confirm();
    void cancel();

private:
    FormTextField *m_field;
};
