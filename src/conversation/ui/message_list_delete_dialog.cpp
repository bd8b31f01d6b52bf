/*
 * Asks whether the selected messages should be removed and hands the answer on as a bool. The
 * constructor builds everything, and both buttons end in one closing step that gives
 * Navigator::closeOverlay() true or false; no message is deleted here.
 */
#include "conversation/ui/message_list_delete_dialog.h"

#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/dialog_buttons.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

MessageListDeleteDialog::MessageListDeleteDialog(int count, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("deleteMessagesDialog"));
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *title = new QLabel(QStringLiteral("Удалить сообщения?"), this);
    title->setFont(AppTheme::font(theme.text().headlineSmall));
    column->addWidget(title);
    // The count goes in as given, so 3 reads "(3 шт.)?"; the abbreviation spares the text the
    // plural forms of a Russian noun.
    QLabel *text = themedLabel(QStringLiteral("Вы действительно хотите удалить выбранные сообщения (")
            + QString::number(count) + QStringLiteral(" шт.)?"),
        theme.text().bodyMedium, c.onSurfaceVariant, this);
    text->setWordWrap(true);
    column->addWidget(text);
    QHBoxLayout *buttons = dialogButtonRow(column);
    MaterialButton *cancel = dialogButton(
        buttons, QStringLiteral("Отмена"), QStringLiteral("cancel"), MaterialButton::Style::text, this);
    MaterialButton *remove = dialogButton(
        buttons, QStringLiteral("Удалить"), QStringLiteral("delete"), MaterialButton::Style::filled, this);
    remove->setAccentColor(c.error);
    // It captures only `this`, so the copies held by the connections outlive the constructor. The
    // navigator is looked up at the click; when there is none, the dialog stays open.
    const auto close = [this](bool yes) {
        if (Navigator *navigator = Navigator::of(this))
            navigator->closeOverlay(this, yes);
    };
    connect(cancel, &QAbstractButton::clicked, this, [close] { close(false); });
    connect(remove, &QAbstractButton::clicked, this, [close] { close(true); });
}
