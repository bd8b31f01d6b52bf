/*
 * Sets up the top-level window and installs its navigator under navigatorKey(), through which code
 * without a widget at hand reaches it.
 */
#include "core/ui/shell/main_window.h"

#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/navigator_key.h"

MainWindow::MainWindow(QWidget *parent)
    : QWidget(parent)
    , m_navigator(new Navigator(this))
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Velmora"));
    setGeometry(10, 10, 1280, 720);
    setMinimumSize(360, 480);
    setAutoFillBackground(true);
    navigatorKey().install(m_navigator);
}
