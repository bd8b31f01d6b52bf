#pragma once

#include <QPointer>

class Navigator;

// The root navigator for code that has no screen at hand (the REST error
// mapping, deep links, push messages). The main window installs its
// navigator; a test may install its own.
class NavigatorKey
{
public:
    // nullptr while no root navigator exists (or after it is gone).
    Navigator *currentState() const { return m_navigator.data(); }
    void install(Navigator *navigator) { m_navigator = navigator; }

private:
    QPointer<Navigator> m_navigator;
};

NavigatorKey &navigatorKey();
