#pragma once

class QLayout;

// Empties a layout that a screen fills again on every change of its view,
// with the layouts nested in it.
// Widgets go with deleteLater(): the change may come from a signal of one of
// them (a button's click), which must not be destroyed while it runs.
void clearLayout(QLayout *layout);
