/*
 * Builds the dialog around one field whose limits are set on its inner line editor. The action
 * button and the field's own submit signal both end in the button's click, which emits submitted()
 * with the text of that moment. The length is not checked on the way out, so a receiver must be
 * ready for an empty or shorter PIN.
 */
#include "profile/ui/pin_dialog.h"

#include "core/app/locale_provider.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/dialog_buttons.h"
#include "core/ui/widgets/form_text_field.h"
#include "core/ui/widgets/material_button.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

PinDialog::PinDialog(
    const LocaleProvider &locale, const QString &titleKey, const QString &actionKey, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pinDialog"));
    const AppTheme &theme = AppTheme::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *title = new QLabel(locale.translate(titleKey), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setFont(AppTheme::font(theme.text().headlineSmall));
    column->addWidget(title);

    m_field = new FormTextField(this);
    m_field->setObjectName(QStringLiteral("pinField"));
    m_field->setLabel(locale.translate(QStringLiteral("enter_4_digits")));
    m_field->setLeadingIcon(MaterialIcons::lock);
    QLineEdit *editor = m_field->editor();
    editor->setEchoMode(QLineEdit::Password);
    // Pasted text is cut to this length before the validator sees it: "12345" becomes "1234".
    editor->setMaxLength(kPinLength);
    editor->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // The pattern becomes [0-9]{0,4} and must match the whole text, so "12a" is refused. The lower
    // bound of 0 keeps the empty field and a half-typed PIN acceptable. The input hints above only
    // advise an on-screen keyboard; this is what enforces digits.
    editor->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(kPinLength)), editor));
    column->addWidget(m_field);

    QHBoxLayout *buttons = dialogButtonRow(column);
    MaterialButton *cancel = dialogButton(buttons, locale.translate(QStringLiteral("cancel")),
        QStringLiteral("cancelButton"), MaterialButton::Style::text, this);
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        // The result is an explicit false, not an empty value as in a plain dismissal.
        if (Navigator *navigator = Navigator::of(this))
            navigator->closeOverlay(this, false);
    });
    m_action = dialogButton(buttons, locale.translate(actionKey), QStringLiteral("actionButton"),
        MaterialButton::Style::filled, this);
    connect(m_action, &QAbstractButton::clicked, this, [this] { Q_EMIT submitted(m_field->text()); });
    // Submitting goes through click() and not straight to the signal, so a page that disables the
    // button also blocks submitting from the field.
    connect(m_field, &FormTextField::submitted, m_action, &QAbstractButton::click);
    setFixedWidth(360);
}
