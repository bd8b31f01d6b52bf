/*
 * Puts a question with the message count above three buttons, each of which ends the dialog
 * through close() with its own result. Cancelling hands over an invalid QVariant and the other two
 * a string, so a caller can test validity first and then compare the text. Nothing is emptied or
 * imported here.
 */
#include "profile/ui/import_mode_dialog.h"

#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/dialog_buttons.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ImportModeDialog::ImportModeDialog(qsizetype messageCount, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("importModeDialog"));
    const AppTheme &theme = AppTheme::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *title = new QLabel(QStringLiteral("Восстановление истории"), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setFont(AppTheme::font(theme.text().headlineSmall));
    column->addWidget(title);
    // The count goes in as plain digits and is not checked: 1500 gives "Найдено сообщений: 1500.",
    // and 0 would be shown just the same.
    QLabel *text
        = themedLabel(QStringLiteral("Найдено сообщений: %1.\n\nВы хотите очистить текущую базу данных перед "
                                     "импортом или объединить записи?")
                          .arg(messageCount),
            theme.text().bodyMedium, theme.scheme().onSurfaceVariant, this);
    text->setObjectName(QStringLiteral("importModeText"));
    text->setWordWrap(true);
    column->addWidget(text);

    QHBoxLayout *buttons = dialogButtonRow(column);
    MaterialButton *cancel = dialogButton(
        buttons, QStringLiteral("Отмена"), QStringLiteral("cancelButton"), MaterialButton::Style::text, this);
    connect(cancel, &QAbstractButton::clicked, this, [this] { close(QVariant()); });
    MaterialButton *merge = dialogButton(buttons, QStringLiteral("Объединить"), QStringLiteral("mergeButton"),
        MaterialButton::Style::text, this);
    // The constant is a char array, so it is turned into a QString first; the result then holds
    // text that compares directly with kMerge.
    connect(merge, &QAbstractButton::clicked, this, [this] { close(QString::fromLatin1(kMerge)); });
    MaterialButton *clear = dialogButton(buttons, QStringLiteral("Очистить и заменить"),
        QStringLiteral("clearButton"), MaterialButton::Style::filled, this);
    // A fixed red sets the choice that discards the current records apart from merging; it does
    // not follow the theme.
    clear->setAccentColor(QColor::fromRgb(255, 82, 82));
    connect(clear, &QAbstractButton::clicked, this, [this] { close(QString::fromLatin1(kClear)); });
    setFixedWidth(460);
}

// This name hides QWidget::close(), which takes no argument. It removes the overlay through the
// navigator and does nothing when the dialog has none above it.
void ImportModeDialog::close(const QVariant &result)
{
    if (Navigator *navigator = Navigator::of(this))
        navigator->closeOverlay(this, result);
}
