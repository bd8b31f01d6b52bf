#pragma once

#include <QWidget>

class FormTextField;
class IconButton;

// Asks for the password of a history backup. Not closed by a tap beside it;
// "Отмена" closes it with nothing, the action button with the text as typed
// (never trimmed: the key is derived from exactly what was typed), and only
// when that text is not empty.
class BackupPasswordDialog : public QWidget
{
    Q_OBJECT
public:
    BackupPasswordDialog(const QString &actionLabel, const QString &title, QWidget *parent = nullptr);

    FormTextField *passwordField() const { return m_field; }
    void toggleHidden();
    void confirm();
    void cancel();

private:
    FormTextField *m_field;
    IconButton *m_eye;
};
