#include "core/ui/navigation/back_button_watcher.h"

#include "core/ui/navigation/navigator.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

BackButtonWatcher::BackButtonWatcher(Navigator *navigator)
    : QObject(navigator)
    , m_navigator(navigator)
{
    qApp->installEventFilter(this);
}

bool BackButtonWatcher::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // A quick second press arrives as a double click.
    if ((type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) || !watched->isWidgetType()
        || static_cast<QMouseEvent *>(event)->button() != Qt::BackButton)
        return false;
    // The window itself or its popup menu; another window of ours (a
    // file dialog over a page) keeps its own mouse and its page.
    const QWidget *widget = static_cast<QWidget *>(watched);
    const QWidget *window = widget->window();
    if (window != m_navigator->host()->window() && window != QApplication::activePopupWidget())
        return false;
    if (Navigator::of(widget) != m_navigator || !m_navigator->maybePop())
        return false;
    event->accept();
    return true;
}
