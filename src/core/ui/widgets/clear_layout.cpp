#include "core/ui/widgets/clear_layout.h"

#include <QLayout>
#include <QWidget>

void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        // A row laid out inside the layout holds widgets of the same parent:
        // deleting only the row would leave them shown where it stood.
        else if (QLayout *inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}
