#pragma once

class QMargins;
class QWidget;

// Fills owner with a frameless, transparent scroll area whose page holds one
// column, centred and at most maxWidth wide, inside the given margins.
// Returns the column: the caller gives it its layout.
QWidget *addScrollColumn(QWidget *owner, int maxWidth, const QMargins &margins);
