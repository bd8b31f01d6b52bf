#pragma once

#include <QObject>
#include <QVariant>

#include <functional>

class QWidget;

// A container that shows screens inside itself instead of on the window's
// stack (the home's right pane) answers their wish to close: made as a child
// of the container with a handler that takes the closing screen and answers
// true when it removed it.
class ClosePane : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<bool(QWidget *screen, const QVariant &result)>;

    ClosePane(QWidget *container, Handler handler);

    bool handleClose(QWidget *screen, const QVariant &result) const;

private:
    Handler m_handler;
};

// Asks the panes around `screen`, nearest first, to close it; true when one
// did. A screen that lies on a page of its own has no pane around it.
bool closeInPane(QWidget *screen, const QVariant &result = {});
// Whether a pane around `widget` would answer its close.
bool hasClosingPane(const QWidget *widget);
// What a screen's own back action does: a pane around it closes it, else
// the window's Navigator pops the top page with `result`.
void requestClose(QWidget *screen, const QVariant &result = {});
