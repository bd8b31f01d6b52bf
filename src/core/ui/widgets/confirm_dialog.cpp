/*
 * Turns a yes/no question into an awaitable bool. askConfirmation() finds a navigator from the
 * given widget, hands it a new ConfirmDialog and suspends; a button's click closes the dialog's
 * overlay with true or false, and that answer resumes the coroutine.
 */
#include "core/ui/widgets/confirm_dialog.h"

#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/dialog_buttons.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

ConfirmDialog::ConfirmDialog(const Confirmation &confirmation, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(confirmation.dialogName);
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Titles and explanations may carry names from the server: never rich text.
    auto *title = new QLabel(confirmation.title, this);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setFont(AppTheme::font(theme.text().headlineSmall));
    column->addWidget(title);
    // Without an explanation no label is made, so the column keeps no empty line or extra spacing.
    if (!confirmation.text.isEmpty()) {
        QLabel *text = themedLabel(confirmation.text, theme.text().bodyMedium, c.onSurfaceVariant, this);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        column->addWidget(text);
    }
    QHBoxLayout *buttons = dialogButtonRow(column);
    MaterialButton *cancel = dialogButton(
        buttons, confirmation.cancelText, confirmation.cancelName, MaterialButton::Style::text, this);
    MaterialButton *confirm = dialogButton(
        buttons, confirmation.confirmText, confirmation.confirmName, MaterialButton::Style::filled, this);
    if (confirmation.destructive)
        confirm->setAccentColor(c.error);
    // Looked up at the click, from the dialog itself: askConfirmation() builds the dialog without
    // a parent, so the constructor could not find a navigator yet.
    const auto close = [this](bool yes) {
        if (Navigator *navigator = Navigator::of(this))
            navigator->closeOverlay(this, yes);
    };
    connect(cancel, &QAbstractButton::clicked, this, [close] { close(false); });
    connect(confirm, &QAbstractButton::clicked, this, [close] { close(true); });
}

QCoro::Task<bool> askConfirmation(QWidget *from, Confirmation confirmation)
{
    Navigator *navigator = from ? Navigator::of(from) : nullptr;
    if (!navigator)
        co_return false;
    // The confirmation is a by-value parameter kept in the coroutine, and `from` is not touched
    // after this suspension, so it may go meanwhile.
    const QVariant answer = co_await navigator->showDialog(new ConfirmDialog(confirmation));
    // An answer that carries no value converts to false, so only an explicit true confirms.
    co_return answer.toBool();
}
