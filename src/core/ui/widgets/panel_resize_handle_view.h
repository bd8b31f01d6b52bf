#pragma once

class AppSettingsProvider;

// State and drag rule of one divider of the desktop split view: isLeft sits
// between the sidebar and the chat list, the other between the chat list and
// the conversation. A drag that would leave the bounds is dropped, not
// clamped, so the panel stays at its last width inside them.
class PanelResizeHandleView
{
public:
    static constexpr double kMinSidebarWidth = 70.0;
    static constexpr double kMaxSidebarWidth = 350.0;
    static constexpr double kMinChatListWidth = 200.0;
    static constexpr double kMaxChatListWidth = 500.0;

    PanelResizeHandleView(bool isLeft, AppSettingsProvider &settings);

    bool isLeft() const { return m_isLeft; }
    bool hovered() const { return m_hovered; }
    void setHovered(bool hovered) { m_hovered = hovered; }

    // One drag update with the pointer's horizontal movement since the last one.
    void dragUpdate(double dx);

private:
    bool m_isLeft;
    bool m_hovered = false;
    AppSettingsProvider &m_settings;
};
