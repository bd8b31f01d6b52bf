/*
 * Holds the open tabs and the selected index, and emits changed() after each change until
 * disposal. Tabs are matched by a key computed here, so a key set by the caller is overwritten.
 */
#include "conversation/chat_tabs_provider.h"

ChatTabsProvider::ChatTabsProvider(QObject *parent)
    : QObject(parent)
{ }

ChatTabsProvider::~ChatTabsProvider() = default;

void ChatTabsProvider::select(int index)
{
    if (index < -1 || index >= m_tabs.size() || index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    notifyIfAlive();
}

void ChatTabsProvider::open(ChatTab tab)
{
    tab.key = chatTabKey(tab.peerId, tab.groupId);
    for (int i = 0; i < m_tabs.size(); ++i) {
        if (m_tabs.at(i).key == tab.key) {
            select(i);
            return;
        }
    }
    m_tabs.append(std::move(tab));
    m_selectedIndex = int(m_tabs.size()) - 1;
    notifyIfAlive();
}

void ChatTabsProvider::close(int index)
{
    // With three tabs and index 2 selected, closing one leaves two tabs and the selection moves to
    // 1.
    if (index < 0 || index >= m_tabs.size())
        return;
    m_tabs.removeAt(index);
    if (m_tabs.isEmpty())
        m_selectedIndex = -1;
    else if (m_selectedIndex >= m_tabs.size())
        m_selectedIndex = int(m_tabs.size()) - 1;
    notifyIfAlive();
}

void ChatTabsProvider::clearAll()
{
    m_tabs.clear();
    m_selectedIndex = -1;
    notifyIfAlive();
}

void ChatTabsProvider::dispose()
{
    // Set before clearing, so that emptying the list emits no changed().
    m_disposed = true;
    clearAll();
}

void ChatTabsProvider::notifyIfAlive()
{
    if (!m_disposed)
        Q_EMIT changed();
}
