/*
 * Builds a password prompt that runs as a navigator overlay and reports its outcome through
 * closeOverlay. The field's submit signal and the action button both lead to confirm(), so Enter
 * and a click follow the same rule; the cancel button leads to cancel(). The eye button only
 * switches how the text is displayed and never touches the text itself.
 */
#include "profile/ui/backup_password_dialog.h"

#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/dialog_buttons.h"
#include "core/ui/widgets/form_text_field.h"
#include "core/ui/widgets/icon_button.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

BackupPasswordDialog::BackupPasswordDialog(const QString &actionLabel, const QString &title, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("backupPasswordDialog"));
    const AppTheme &theme = AppTheme::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setFont(AppTheme::font(theme.text().headlineSmall));
    column->addWidget(heading);
    QLabel *text
        = themedLabel(QStringLiteral("Пароль используется для деривации ключа Argon2id. Без этого пароля "
                                     "расшифровать историю будет невозможно."),
            theme.text().bodyMedium, theme.scheme().onSurfaceVariant, this);
    text->setWordWrap(true);
    column->addWidget(text);

    m_field = new FormTextField(this);
    m_field->setObjectName(QStringLiteral("backupPasswordField"));
    m_field->setLabel(QStringLiteral("Пароль резервной копии"));
    m_field->setLeadingIcon(MaterialIcons::lock);
    m_field->editor()->setEchoMode(QLineEdit::Password);
    m_eye = new IconButton(MaterialIcons::visibility);
    m_eye->setObjectName(QStringLiteral("passwordToggle"));
    // Without focus of its own, the eye leaves the caret in the password field when it is clicked,
    // and Tab skips it.
    m_eye->setFocusPolicy(Qt::NoFocus);
    m_field->setTrailingWidget(m_eye);
    connect(m_eye, &QAbstractButton::clicked, this, &BackupPasswordDialog::toggleHidden);
    connect(m_field, &FormTextField::submitted, this, &BackupPasswordDialog::confirm);
    column->addWidget(m_field);

    QHBoxLayout *buttons = dialogButtonRow(column);
    MaterialButton *cancelButton = dialogButton(
        buttons, QStringLiteral("Отмена"), QStringLiteral("cancelButton"), MaterialButton::Style::text, this);
    connect(cancelButton, &QAbstractButton::clicked, this, &BackupPasswordDialog::cancel);
    MaterialButton *action = dialogButton(
        buttons, actionLabel, QStringLiteral("actionButton"), MaterialButton::Style::filled, this);
    connect(action, &QAbstractButton::clicked, this, &BackupPasswordDialog::confirm);
    setFixedWidth(420);
}

// The editor's echo mode is the only record of whether the text is hidden, so mode and icon are
// set together from one reading of it. From Password it goes to Normal with the visibilityOff
// icon, and the next call reverses both.
void BackupPasswordDialog::toggleHidden()
{
    const bool hidden = m_field->editor()->echoMode() == QLineEdit::Password;
    m_field->editor()->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
    m_eye->setCodePoint(hidden ? MaterialIcons::visibilityOff : MaterialIcons::visibility);
}

void BackupPasswordDialog::confirm()
{
    // An empty text leaves the dialog open with no message. A single space is not empty and is
    // handed over as it is.
    const QString password = m_field->text();
    if (password.isEmpty())
        return;
    if (Navigator *navigator = Navigator::of(this))
        navigator->closeOverlay(this, password);
}

// Closing without a value is what lets the opener tell a cancel from a confirmed password, since
// confirm() never passes an empty one.
void BackupPasswordDialog::cancel()
{
    if (Navigator *navigator = Navigator::of(this))
        navigator->closeOverlay(this);
}
