/*
 * Nests owner, scroll area, page and column, so the caller fills only the innermost widget.
 */
#include "core/ui/widgets/scroll_column.h"

#include <QBoxLayout>
#include <QFrame>
#include <QMargins>
#include <QScrollArea>

QWidget *addScrollColumn(QWidget *owner, int maxWidth, const QMargins &margins)
{
    auto *outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(owner);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(scroll);

    auto *page = new QWidget;
    auto *pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(margins);
    auto *column = new QWidget(page);
    column->setMaximumWidth(maxWidth);
    // The column takes nearly all the width until maxWidth stops it; the equal stretches then
    // share the rest. With 1000 px available and a maximum of 600, each side gets 200.
    pageLayout->addStretch(1);
    pageLayout->addWidget(column, 100);
    pageLayout->addStretch(1);
    scroll->setWidget(page);
    return column;
}
