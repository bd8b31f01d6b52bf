/*
 * Listens to the navigator's overlay changes and calls back at the first one after which the
 * content is no longer among its overlays. Without content or a navigator it connects nothing.
 */
#include "groups/ui/overlay_close_watch.h"

#include "core/ui/navigation/navigator.h"

#include <QPointer>
#include <QWidget>

#include <memory>

void watchOverlayClose(QWidget *content, std::function<void()> onClosed)
{
    Navigator *navigator = content ? Navigator::of(content) : nullptr;
    if (!navigator)
        return;
    // The handler must end its own connection, which exists only once connect() has returned,
    // hence the shared holder.
    auto connection = std::make_shared<QMetaObject::Connection>();
    const QPointer<Navigator> shownBy = navigator;
    *connection = QObject::connect(navigator, &Navigator::overlaysChanged, content,
        [content, shownBy, connection, onClosed = std::move(onClosed)] {
            if (shownBy && shownBy->overlays().contains(content))
                return;
            // Disconnecting first keeps an overlay change made by onClosed from running it again.
            QObject::disconnect(*connection);
            onClosed();
        });
}
