/*
 * Asks how a device without its private key should get one: the constructor stacks an icon, a
 * title, an explanation and three buttons in a single column. A click on a button leads to
 * choose(), which closes the overlay through the Navigator found around the dialog and hands over
 * one of three short strings as the result. The dialog does no key work of its own; acting on the
 * string is up to whoever showed it.
 */
#include "security/ui/key_restore_choice_dialog.h"

#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/icon_label.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/themed_label.h"

#include <QLabel>
#include <QVBoxLayout>

KeyRestoreChoiceDialog::KeyRestoreChoiceDialog(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("keyRestoreChoiceDialog"));
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *icon = new IconLabel(MaterialIcons::shield, 36, this);
    icon->setColor(c.primary);
    column->addWidget(icon, 0, Qt::AlignHCenter);

    auto *title = new QLabel(QStringLiteral("Ключи шифрования E2EE"), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setFont(AppTheme::font(theme.text().headlineSmall));
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);

    QLabel *text = themedLabel(QStringLiteral("На этом устройстве отсутствуют ключи сквозного шифрования. "
                                              "Выберите способ восстановления доступа к перепискам:"),
        theme.text().bodyMedium, c.onSurfaceVariant, this);
    text->setObjectName(QStringLiteral("dialogText"));
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    column->addSpacing(8);

    // The click handler is tied to this dialog as its context object, so the connection ends with
    // it. The button is returned for styling beyond the shared set-up; skip below makes use of
    // that.
    auto addButton = [this, column](const QString &label, MaterialButton::Style style, char16_t icon,
                         const char *choice, const char *name) {
        auto *button = new MaterialButton(label, style, this);
        button->setObjectName(QLatin1String(name));
        // A glyph of 0 means a button without an icon, as the skip button passes.
        if (icon)
            button->setIconGlyph(icon);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Copied into a QString that the lambda holds by value, because the handler runs long
        // after this call has returned.
        const QString value = QLatin1String(choice);
        connect(button, &QAbstractButton::clicked, this, [this, value] { choose(value); });
        column->addWidget(button);
        return button;
    };
    addButton(QStringLiteral("Синхронизировать по QR-коду"), MaterialButton::Style::filled,
        MaterialIcons::qrCode, kQr, "restoreByQrButton");
    addButton(QStringLiteral("Восстановить через 12 слов"), MaterialButton::Style::outlined,
        MaterialIcons::vpnKey, kSeed, "restoreBySeedButton");
    MaterialButton *skip = addButton(QStringLiteral("Пропустить (создать новые ключи)"),
        MaterialButton::Style::text, 0, kSkip, "skipRestoreButton");
    skip->setAccentColor(c.onSurfaceVariant);
}

void KeyRestoreChoiceDialog::choose(const QString &choice)
{
    // Without a Navigator around the dialog there is no overlay to close, and the click has no
    // effect.
    if (Navigator *navigator = Navigator::of(this))
        navigator->closeOverlay(this, choice);
}
