#include "core/ui/shell/messenger_app.h"

#include "core/app/app_context.h"
#include "core/app/first_frame.h"

#include "core/ui/navigation/navigator.h"
#include "core/ui/shell/main_window.h"
#include "core/ui/shell/messenger_app_view.h"
#include "core/ui/shell/startup_gate.h"
#include "core/ui/shell/startup_gate_view.h"

#include <QEvent>

MessengerApp::MessengerApp(AppContext &context, QWidget *home, DeepLinkSource *links, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_window(std::make_unique<MainWindow>())
    , m_view(new MessengerAppView(context, m_window.get(), links, this))
{
    m_window->installEventFilter(this);
    m_view->build();
    m_window->navigator()->push(home, PageTransition::none());
    if (auto *gate = qobject_cast<StartupGate *>(home))
        gate->view()->initState();
    m_view->initState();
}

MessengerApp::~MessengerApp()
{
    // The view lets go of its subscriptions before the window's screens go.
    delete m_view;
    m_view = nullptr;
}

void MessengerApp::raiseWindow()
{
    if (!m_window)
        return;
    m_window->show();
    m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    m_window->raise();
    m_window->activateWindow();
}

bool MessengerApp::eventFilter(QObject *watched, QEvent *event)
{
    // The window paints first, then its children, then the frame goes out;
    // what waits for it runs after this event.
    if (watched == m_window.get() && event->type() == QEvent::Paint) {
        m_window->removeEventFilter(this);
        m_context.firstFrame().markPainted();
    }
    return QObject::eventFilter(watched, event);
}
