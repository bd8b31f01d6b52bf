#pragma once

#include "core/app/core_routes.h"

#include <QWidget>

class FormTextField;
class MaterialButton;
class QLabel;

// The dialog over whatever is open when a link leads to a group the user is
// not in: the group, how it is joined, and the button its join method allows
// (none when joining is closed). The join itself is the root's
// (JoinGroupDialogArguments::onJoin); the dialog never changes while open.
class JoinGroupDialog : public QWidget
{
    Q_OBJECT
public:
    explicit JoinGroupDialog(JoinGroupDialogArguments arguments, QWidget *parent = nullptr);

    // The group's "join_method", "open" when absent.
    const QString &joinMethod() const { return m_joinMethod; }
    FormTextField *passwordField() const { return m_password; }
    MaterialButton *joinButton() const { return m_join; }

    QSize sizeHint() const override;

private:
    JoinGroupDialogArguments m_arguments;
    QString m_joinMethod;
    FormTextField *m_password = nullptr;
    MaterialButton *m_join = nullptr;
};
