/*
 * Makes theme-styled labels and recolours widgets by changing a copy of their palette and setting
 * it back.
 */
#include "core/ui/widgets/themed_label.h"

#include "core/ui/theme/app_theme.h"

#include <QLabel>

QLabel *themedLabel(const QString &text, const TextStyle &style, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(AppTheme::font(style));
    label->setWordWrap(true);
    setTextColor(label, color);
    return label;
}

void setTextColor(QWidget *widget, const QColor &color)
{
    // Starting from the widget's current palette keeps its other colour roles.
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, color);
    widget->setPalette(pal);
}
