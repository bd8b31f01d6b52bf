#include "conversation/ui/composer/time_picker_dialog.h"

#include "conversation/ui/composer/sheet_header.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/dialog_buttons.h"
#include "core/ui/widgets/material_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimeEdit>
#include <QVBoxLayout>

TimePickerDialog::TimePickerDialog(QTime initial, QWidget *parent)
    : QWidget(parent)
    , m_edit(new QTimeEdit(this))
{
    setObjectName(QStringLiteral("timePickerDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(12);
    auto *title = new QLabel(QStringLiteral("Выберите время"), this);
    title->setFont(AppTheme::font(AppTheme::current().text().titleMedium));
    column->addWidget(title);
    m_edit->setObjectName(QStringLiteral("time"));
    m_edit->setDisplayFormat(QStringLiteral("HH:mm"));
    m_edit->setTime(QTime(initial.hour(), initial.minute()));
    QFont big = AppTheme::font(AppTheme::current().text().displaySmall);
    m_edit->setFont(big);
    column->addWidget(m_edit);
    QHBoxLayout *actions = dialogButtonRow(column);
    MaterialButton *cancel = dialogButton(
        actions, QStringLiteral("Отмена"), QStringLiteral("cancel"), MaterialButton::Style::text, this);
    connect(cancel, &QAbstractButton::clicked, this, [this] { closeComposerOverlay(this); });
    MaterialButton *ok = dialogButton(
        actions, QStringLiteral("OK"), QStringLiteral("ok"), MaterialButton::Style::text, this);
    connect(ok, &QAbstractButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->closeOverlay(this, m_edit->time());
    });
}
