/*
 * Carries a screen's wish to close outward through its ancestors: their panes are asked until one
 * accepts, and only a request that none accepts reaches the Navigator.
 */
#include "core/ui/navigation/close_request.h"

#include "core/ui/navigation/navigator.h"

#include <QWidget>

namespace {

// The panes of the containers around widget, nearest first; each
// container's own panes only, never those deeper inside it.
template <typename Visit> bool forEachPane(const QWidget *widget, Visit visit)
{
    // Starting at the parent leaves out the panes that widget itself holds.
    for (const QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        for (const ClosePane *pane : w->findChildren<ClosePane *>(Qt::FindDirectChildrenOnly)) {
            if (visit(pane))
                return true;
        }
        // Checked after the visit, so the window's own panes still count but those of a parent
        // window do not.
        if (w->isWindow())
            break;
    }
    return false;
}

} // namespace

ClosePane::ClosePane(QWidget *container, Handler handler)
    : QObject(container)
    , m_handler(std::move(handler))
{
    setObjectName(QStringLiteral("closePane"));
}

bool ClosePane::handleClose(QWidget *screen, const QVariant &result) const
{
    return m_handler && m_handler(screen, result);
}

bool closeInPane(QWidget *screen, const QVariant &result)
{
    return forEachPane(screen, [&](const ClosePane *pane) { return pane->handleClose(screen, result); });
}

bool hasClosingPane(const QWidget *widget)
{
    // No handler runs here, so true does not promise that the pane will accept.
    return forEachPane(widget, [](const ClosePane *) { return true; });
}

void requestClose(QWidget *screen, const QVariant &result)
{
    if (closeInPane(screen, result))
        return;
    if (Navigator *navigator = Navigator::of(screen))
        navigator->pop(result);
}
