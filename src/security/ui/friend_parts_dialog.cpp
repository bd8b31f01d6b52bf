/*
 * Builds three text fields and two buttons and hands what was typed to the navigator as the
 * dialog's result. assemble() reads the fields in their order on screen, refuses while one is
 * blank, and otherwise closes the overlay with the joined text; cancel() closes it without a
 * result. Both look the navigator up from the widget itself, and leave the dialog as it is when
 * there is none.
 */
#include "security/ui/friend_parts_dialog.h"

#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/dialog_buttons.h"
#include "core/ui/widgets/form_text_field.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

FriendPartsDialog::FriendPartsDialog(int screenWidth, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("friendPartsDialog"));
    const AppTheme &theme = AppTheme::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *title = new QLabel(QStringLiteral("Сборка ключей"), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setFont(AppTheme::font(theme.text().headlineSmall));
    column->addWidget(title);
    QLabel *text = themedLabel(
        QStringLiteral("Вставьте 3 части секретного ключа, полученные от доверенных контактов:"),
        theme.text().bodyMedium, theme.scheme().onSurfaceVariant, this);
    text->setWordWrap(true);
    column->addWidget(text);

    for (int i = 0; i < 3; ++i) {
        m_parts[i] = new FormTextField(this);
        m_parts[i]->setObjectName(QStringLiteral("part%1Field").arg(i + 1));
        m_parts[i]->setLabel(QStringLiteral("Часть %1 (от Друга %1)").arg(i + 1));
        column->addWidget(m_parts[i]);
    }
    // Submitting the third field does the same as the "Собрать" button; the first two are not
    // connected.
    connect(m_parts[2], &FormTextField::submitted, this, &FriendPartsDialog::assemble);

    QHBoxLayout *buttons = dialogButtonRow(column);
    MaterialButton *cancelButton = dialogButton(
        buttons, QStringLiteral("Отмена"), QStringLiteral("cancelButton"), MaterialButton::Style::text, this);
    connect(cancelButton, &QAbstractButton::clicked, this, &FriendPartsDialog::cancel);
    MaterialButton *assembleButton = dialogButton(buttons, QStringLiteral("Собрать"),
        QStringLiteral("assembleButton"), MaterialButton::Style::filled, this);
    connect(assembleButton, &QAbstractButton::clicked, this, &FriendPartsDialog::assemble);

    // Multiplied before the division to stay in whole numbers: 360 gives 324, while 500 gives 450
    // and is cut to 400.
    setFixedWidth(std::min(kMaxWidth, screenWidth * 9 / 10));
}

void FriendPartsDialog::assemble()
{
    QStringList parts;
    for (FormTextField *field : m_parts)
        parts.append(field->text().trimmed());
    // The texts are trimmed, so a field with only spaces counts as empty too. QString() matches
    // any empty text, since Qt compares null and empty strings as equal.
    if (parts.contains(QString())) {
        showSnack(this, QStringLiteral("Пожалуйста, заполните все 3 поля частей"), true);
        return;
    }
    if (Navigator *navigator = Navigator::of(this))
        navigator->closeOverlay(this, parts.join(QLatin1Char(' ')));
}

void FriendPartsDialog::cancel()
{
    if (Navigator *navigator = Navigator::of(this))
        navigator->closeOverlay(this);
}
