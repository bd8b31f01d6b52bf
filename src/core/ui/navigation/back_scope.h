#pragma once

#include <QObject>

#include <functional>

class QWidget;

// A page's own say when the user goes back with a key or the mouse's back
// button (Navigator::maybePop): made as a child of the page, or of any widget
// on it, with a handler that answers true when it took that step itself
// (closed a search, refused to leave a call), so that the page stays.
class BackScope : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<bool()>;

    BackScope(QWidget *owner, Handler handler);

    bool handleBack() const;

private:
    Handler m_handler;
};
