#include "profile/ui/import_mode_dialog.h"

#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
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
    QLabel *text
        = themedLabel(QStringLiteral("Найдено сообщений: %1.\n\nВы хотите очистить текущую базу данных перед "
                                     "импортом или объединить записи?")
                          .arg(messageCount),
            theme.text().bodyMedium, theme.scheme().onSurfaceVariant, this);
    text->setObjectName(QStringLiteral("importModeText"));
    text->setWordWrap(true);
    column->addWidget(text);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto *cancel = new MaterialButton(QStringLiteral("Отмена"), MaterialButton::Style::text, this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &QAbstractButton::clicked, this, [this] { close(QVariant()); });
    buttons->addWidget(cancel);
    auto *merge = new MaterialButton(QStringLiteral("Объединить"), MaterialButton::Style::text, this);
    merge->setObjectName(QStringLiteral("mergeButton"));
    connect(merge, &QAbstractButton::clicked, this, [this] { close(QString::fromLatin1(kMerge)); });
    buttons->addWidget(merge);
    auto *clear
        = new MaterialButton(QStringLiteral("Очистить и заменить"), MaterialButton::Style::filled, this);
    clear->setObjectName(QStringLiteral("clearButton"));
    clear->setAccentColor(QColor::fromRgb(255, 82, 82));
    connect(clear, &QAbstractButton::clicked, this, [this] { close(QString::fromLatin1(kClear)); });
    buttons->addWidget(clear);
    column->addLayout(buttons);
    setFixedWidth(460);
}

void ImportModeDialog::close(const QVariant &result)
{
    if (Navigator *navigator = Navigator::of(this))
        navigator->closeOverlay(this, result);
}
