#pragma once

#include <QWidget>

class FormTextField;
class LocaleProvider;

// The settings page's password dialog: the current and the new password, both
// hidden, and "cancel" / "save". Shown with Navigator::showDialog (a tap
// beside it closes it). "save" hands both texts on through saveRequested;
// the page decides what a save does and closes the dialog itself.
class ChangePasswordDialog : public QWidget
{
    Q_OBJECT
public:
    explicit ChangePasswordDialog(const LocaleProvider &locale, QWidget *parent = nullptr);

    FormTextField *oldPasswordField() const { return m_old; }
    FormTextField *newPasswordField() const { return m_new; }

signals:
    void saveRequested(const QString &oldPassword, const QString &newPassword);

private:
    FormTextField *m_old;
    FormTextField *m_new;
};
