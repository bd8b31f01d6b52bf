/*
 * Lays out two hidden password fields over a cancel and a save button, with texts translated once
 * during construction. Cancel closes the overlay directly, while save only emits the two texts and
 * leaves the dialog open. Nothing is checked here: empty or identical passwords are emitted too,
 * so the receiver has to validate them.
 */
#include "profile/ui/change_password_dialog.h"

#include "core/app/locale_provider.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/dialog_buttons.h"
#include "core/ui/widgets/form_text_field.h"
#include "core/ui/widgets/material_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

ChangePasswordDialog::ChangePasswordDialog(const LocaleProvider &locale, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("changePasswordDialog"));
    const AppTheme &theme = AppTheme::current();
    // Holds the locale by reference, which is fine only because it is used within the constructor;
    // do not capture it in a connected handler.
    auto t = [&locale](const char *key) { return locale.translate(QLatin1String(key)); };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *title = new QLabel(t("change_password_title"), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setFont(AppTheme::font(theme.text().headlineSmall));
    column->addWidget(title);

    // Each call also appends its field to the column, so the call order below is the order on
    // screen.
    auto passwordField = [&](const char *name, const char *label) {
        auto *field = new FormTextField(this);
        field->setObjectName(QLatin1String(name));
        field->setLabel(t(label));
        field->setLeadingIcon(MaterialIcons::lock);
        field->editor()->setEchoMode(QLineEdit::Password);
        column->addWidget(field);
        return field;
    };
    m_old = passwordField("oldPasswordField", "old_password");
    m_new = passwordField("newPasswordField", "new_password");

    QHBoxLayout *buttons = dialogButtonRow(column);
    MaterialButton *cancel = dialogButton(
        buttons, t("cancel"), QStringLiteral("cancelButton"), MaterialButton::Style::text, this);
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->closeOverlay(this);
    });
    MaterialButton *save
        = dialogButton(buttons, t("save"), QStringLiteral("saveButton"), MaterialButton::Style::filled, this);
    connect(save, &QAbstractButton::clicked, this,
        [this] { Q_EMIT saveRequested(m_old->text(), m_new->text()); });
    // Enter in the new password field clicks the save button instead of emitting by itself, so
    // both ways share one handler and a disabled button would block both.
    connect(m_new, &FormTextField::submitted, save, &QAbstractButton::click);
    setFixedWidth(380);
}
