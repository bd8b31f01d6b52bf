#pragma once

#include <Qt>

class QHBoxLayout;
class QMargins;
class QWidget;

// Fills owner with a frameless scroll area on owner's own background whose
// page is one row of chips, scrolling sideways only. Returns the row's
// layout, with the given margins and spacing.
QHBoxLayout *addScrollRow(QWidget *owner, const QMargins &margins, int spacing,
    Qt::ScrollBarPolicy horizontal = Qt::ScrollBarAlwaysOff);
