#pragma once

#include <QObject>

class Navigator;

// The mouse's back button anywhere in the navigator's window. It watches the
// whole application, because the widget under the pointer (a list, a text
// field) takes every press for itself and nothing would reach the window.
class BackButtonWatcher : public QObject
{
public:
    explicit BackButtonWatcher(Navigator *navigator);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Navigator *m_navigator;
};
