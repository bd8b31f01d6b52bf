/*
 * Builds a scroll area around a single horizontal layout and hands that layout back for the caller
 * to fill.
 */
#include "core/ui/widgets/scroll_row.h"

#include <QBoxLayout>
#include <QFrame>
#include <QMargins>
#include <QScrollArea>

QHBoxLayout *addScrollRow(
    QWidget *owner, const QMargins &margins, int spacing, Qt::ScrollBarPolicy horizontal)
{
    auto *outer = new QHBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(owner);
    scroll->setFrameShape(QFrame::NoFrame);
    // The strip grows to fill the viewport, and there is something to scroll only once its minimum
    // width exceeds it.
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Switching the bar off hides it but keeps the scroll range.
    scroll->setHorizontalScrollBarPolicy(horizontal);
    scroll->viewport()->setAutoFillBackground(false);
    auto *strip = new QWidget(scroll);
    strip->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(margins);
    row->setSpacing(spacing);
    scroll->setWidget(strip);
    outer->addWidget(scroll);
    return row;
}
