#pragma once

#include <QWidget>

class FormTextField;
class LocaleProvider;
class MaterialButton;

// The dialogs of the app lock's PIN: one hidden field of at most four digits
// and "cancel" beside the action ("save" to set a PIN, "ok" to confirm one).
// Only digits go in: the lock screen's keypad has nothing else, so another
// PIN could never be typed there. The action hands the text on through
// submitted(); the page decides and closes the dialog itself. "cancel"
// closes it with false.
class PinDialog : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPinLength = 4;

    PinDialog(const LocaleProvider &locale, const QString &titleKey, const QString &actionKey,
        QWidget *parent = nullptr);

    FormTextField *field() const { return m_field; }
    MaterialButton *actionButton() const { return m_action; }

signals:
    void submitted(const QString &pin);

private:
    FormTextField *m_field;
    MaterialButton *m_action;
};
