#pragma once

#include <QObject>
#include <QVariant>

// Hands a page's or overlay's result to whoever awaits it. The signal is
// emitted from the event loop, never inside the navigation call that ended
// the page, so an awaiting screen never runs in the middle of a stack change.
class PageCompletion : public QObject
{
    Q_OBJECT
public:
    void complete(const QVariant &result);

signals:
    void finished(QVariant result);
};
