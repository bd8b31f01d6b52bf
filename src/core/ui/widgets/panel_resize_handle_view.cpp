/*
 * Applies a drag step to the width stored in the settings, for the sidebar or the chat list. At
 * 345 a step of +10 is dropped, and a following -4 gives 341.
 */
#include "core/ui/widgets/panel_resize_handle_view.h"

#include "core/app/app_settings_provider.h"

PanelResizeHandleView::PanelResizeHandleView(bool isLeft, AppSettingsProvider &settings)
    : m_isLeft(isLeft)
    , m_settings(settings)
{ }

void PanelResizeHandleView::dragUpdate(double dx)
{
    if (m_isLeft) {
        const double w = m_settings.sidebarWidth() + dx;
        if (w >= kMinSidebarWidth && w <= kMaxSidebarWidth)
            m_settings.update({ .sidebarWidth = w });
    } else {
        const double w = m_settings.chatListWidth() + dx;
        if (w >= kMinChatListWidth && w <= kMaxChatListWidth)
            m_settings.update({ .chatListWidth = w });
    }
}
