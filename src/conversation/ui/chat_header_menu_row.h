#pragma once

#include "conversation/ui/chat_header.h"
#include "core/ui/widgets/tap_row.h"

#include <functional>

// One row of the chat menu: 48 high, an icon, a 12 gap and the label.
class ChatHeaderMenuRow : public TapRow
{
public:
    ChatHeaderMenuRow(const ChatHeader::MenuEntry &entry, std::function<void()> onTap, QWidget *parent);

    const ChatHeader::MenuEntry &entry() const { return m_entry; }

    // Chosen with the keyboard: washed as if hovered.
    void setCurrent(bool current);
    void activate() { m_onTap(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    ChatHeader::MenuEntry m_entry;
    std::function<void()> m_onTap;
    bool m_current = false;
};
