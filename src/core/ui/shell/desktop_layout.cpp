/*
 * Chooses the top bar's height from a window's width. Without a root navigator it falls back to
 * the first top-level window.
 */
#include "core/ui/shell/desktop_layout.h"

#include "core/app/wide_window.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/navigator_key.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

double topBarHeightForWindowWidth(double logicalWidth)
{
    return isWideWindow(logicalWidth) ? 102.0 : 56.0;
}

double adaptiveTopBarHeight()
{
    if (Navigator *navigator = navigatorKey().currentState())
        return topBarHeightForWindowWidth(navigator->host()->window()->width());
    // Also covers a missing application object: the cast of nullptr gives nullptr, and the window
    // list is not asked for.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return 56.0;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    if (windows.isEmpty())
        return 56.0;
    // QWindow sizes are logical: the physical width divided by the pixel ratio.
    return topBarHeightForWindowWidth(windows.first()->width());
}
