#pragma once

#include "conversation/chat_tab.h"

#include <QList>
#include <QObject>

// The open tabs of the desktop pane, in opening order, and the selected one.
// Invariant: the selected index is -1 or a valid index; no tabs means -1.
class ChatTabsProvider : public QObject
{
    Q_OBJECT
public:
    explicit ChatTabsProvider(QObject *parent = nullptr);
    ~ChatTabsProvider() override;

    const QList<ChatTab> &tabs() const { return m_tabs; }
    int selectedIndex() const { return m_selectedIndex; }
    bool hasTabs() const { return !m_tabs.isEmpty(); }
    bool isDisposed() const { return m_disposed; }

    // Takes an index from -1 to the number of tabs - 1 that differs from the
    // current one; anything else changes nothing.
    void select(int index);
    // Selects the tab with the conversation's key when one is open (its values
    // stay as they were); otherwise appends the tab and selects it.
    void open(ChatTab tab);
    // Removes the tab; the selection keeps its number unless that is now past
    // the end. An index out of range changes nothing.
    void close(int index);
    void clearAll();
    void dispose();

Q_SIGNALS:
    void changed();

private:
    void notifyIfAlive();

    QList<ChatTab> m_tabs;
    int m_selectedIndex = -1;
    bool m_disposed = false;
};
