/*
 * Builds a dialog's heading row and returns the title label, so that the caller can adjust it
 * further.
 */
#include "core/ui/widgets/dialog_heading.h"

#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/icon_label.h"

#include <QBoxLayout>
#include <QLabel>

QLabel *addDialogHeading(
    QBoxLayout *column, char16_t icon, const QColor &iconColor, const QString &text, QWidget *dialog)
{
    auto *row = new QHBoxLayout;
    auto *iconView = new IconLabel(icon, 24, dialog);
    iconView->setColor(iconColor);
    row->addWidget(iconView);
    auto *title = new QLabel(text, dialog);
    title->setFont(AppTheme::font(AppTheme::current().text().headlineSmall));
    // The stretch factor gives the title all the width that the fixed-size icon leaves.
    row->addWidget(title, 1);
    column->addLayout(row);
    return title;
}
