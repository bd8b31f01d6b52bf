/*
 * Shows a masked PIN field and reports the outcome through the navigator's overlay. The OK button
 * and the field's submitted signal both lead to confirm(), which closes with the typed text;
 * cancel() closes with no value at all. The dialog does not judge the PIN itself, so whoever
 * awaits it decides what the text is worth.
 */
#include "security/ui/pin_entry_dialog.h"

#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/dialog_buttons.h"
#include "core/ui/widgets/form_text_field.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

PinEntryDialog::PinEntryDialog(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pinEntryDialog"));
    const AppTheme &theme = AppTheme::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *title = new QLabel(QStringLiteral("Введите PIN-код"), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setFont(AppTheme::font(theme.text().headlineSmall));
    column->addWidget(title);
    QLabel *text = themedLabel(
        QStringLiteral("Введите 4-значный PIN-код, использованный при шифровании файла резервной копии:"),
        theme.text().bodyMedium, theme.scheme().onSurfaceVariant, this);
    text->setWordWrap(true);
    column->addWidget(text);

    m_field = new FormTextField(this);
    m_field->setObjectName(QStringLiteral("pinField"));
    m_field->setLabel(QStringLiteral("PIN-код"));
    m_field->setLeadingIcon(MaterialIcons::lock);
    m_field->editor()->setEchoMode(QLineEdit::Password);
    // Caps the input at four characters; shorter texts can still be entered and confirmed.
    m_field->editor()->setMaxLength(kPinLength);
    // A hint for on-screen keyboards, not a filter: a hardware keyboard can still type letters.
    m_field->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    connect(m_field, &FormTextField::submitted, this, &PinEntryDialog::confirm);
    column->addWidget(m_field);

    QHBoxLayout *buttons = dialogButtonRow(column);
    MaterialButton *cancelButton = dialogButton(
        buttons, QStringLiteral("Отмена"), QStringLiteral("cancelButton"), MaterialButton::Style::text, this);
    connect(cancelButton, &QAbstractButton::clicked, this, &PinEntryDialog::cancel);
    MaterialButton *okButton = dialogButton(
        buttons, QStringLiteral("ОК"), QStringLiteral("okButton"), MaterialButton::Style::filled, this);
    connect(okButton, &QAbstractButton::clicked, this, &PinEntryDialog::confirm);
    setFixedWidth(360);
}

// The text goes back as typed, so "12" closes with "12". An empty field gives an empty text, which
// is still a value and so differs from cancel().
void PinEntryDialog::confirm()
{
    if (Navigator *navigator = Navigator::of(this))
        navigator->closeOverlay(this, m_field->text());
}

// Passing no value is what marks the dialog as not confirmed.
void PinEntryDialog::cancel()
{
    if (Navigator *navigator = Navigator::of(this))
        navigator->closeOverlay(this);
}
