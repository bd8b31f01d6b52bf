/*
 * Checks the list of open conversation tabs: how keys keep users and groups apart, and how
 * opening, selecting, closing and disposing move the selected index. Each provider test builds its
 * own ChatTabsProvider, fills it through open() with tabs from the small builders, and reads the
 * state back directly, with no server or waiting. An index of -1 stands for no selected tab. Where
 * notifications matter, a spy on changed() counts them.
 */
#include "conversation/chat_tabs_provider.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The key is left unset here; the tests read it back from the opened tabs.
ChatTab userTab(qint64 peer)
{
    ChatTab tab;
    tab.peerId = peer;
    tab.title = QStringLiteral("user %1").arg(peer);
    return tab;
}

ChatTab groupTab(qint64 group)
{
    ChatTab tab;
    tab.groupId = group;
    tab.isGroup = true;
    tab.title = QStringLiteral("group %1").arg(group);
    return tab;
}

QStringList keys(const ChatTabsProvider &tabs)
{
    QStringList out;
    for (const ChatTab &tab : tabs.tabs())
        out.append(tab.key);
    return out;
}

TEST(ChatTabKey, UsersAndGroupsWithTheSameNumberAreDifferentTabs)
{
    EXPECT_EQ(chatTabKey(7, std::nullopt), QStringLiteral("user_7"));
    EXPECT_EQ(chatTabKey(0, 7), QStringLiteral("group_7"));
    // A group id wins over a peer id.
    EXPECT_EQ(chatTabKey(3, 7), QStringLiteral("group_7"));

    ChatTabsProvider tabs;
    tabs.open(userTab(7));
    tabs.open(groupTab(7));
    EXPECT_EQ(keys(tabs), (QStringList { QStringLiteral("user_7"), QStringLiteral("group_7") }));
    // open() also selects the tab it adds, so the second one, at index 1, is current.
    EXPECT_EQ(tabs.selectedIndex(), 1);
}

TEST(ChatTabsProvider, OpeningAnOpenConversationSelectsItAndKeepsItsValues)
{
    ChatTabsProvider tabs;
    tabs.open(userTab(1));
    tabs.open(userTab(2));
    ChatTab again = userTab(1);
    again.title = QStringLiteral("renamed");
    // The same peer gives the same key, user_1, so no third tab appears. Only the selection moves,
    // from 1 to 0, and the new title is dropped.
    tabs.open(again);
    EXPECT_EQ(tabs.tabs().size(), 2);
    EXPECT_EQ(tabs.selectedIndex(), 0);
    EXPECT_EQ(tabs.tabs().at(0).title, QStringLiteral("user 1"));
}

TEST(ChatTabsProvider, SelectTakesOnlyANewIndexInRange)
{
    ChatTabsProvider tabs;
    tabs.open(userTab(1));
    tabs.open(userTab(2));
    QSignalSpy changed(&tabs, &ChatTabsProvider::changed);

    struct Case
    {
        int index;
        int selected;
        int notifications;
    };
    // The rows build on each other: the selection starts at 1, where the second open() left it,
    // and moves only in the last two, to 0 and then to -1.
    const Case cases[] = {
        { 1, 1, 0 }, // the current one: no notification
        { 2, 1, 0 }, // the number of tabs: ignored
        { -2, 1, 0 }, // below -1: ignored
        { 0, 0, 1 }, { -1, -1, 1 }, // no tab
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        changed.clear();
        tabs.select(c.index);
        EXPECT_EQ(tabs.selectedIndex(), c.selected);
        EXPECT_EQ(changed.size(), c.notifications);
    }
}

TEST(ChatTabsProvider, ClosingKeepsTheSelectedNumberUnlessItRunsPastTheEnd)
{
    struct Case
    {
        const char *name;
        int tabCount;
        int selected;
        int close;
        int selectedAfter;
        int countAfter;
    };
    // The number is kept, not the conversation: with the middle of three selected, closing tab 0
    // leaves index 1, which now names the former third tab. Closing the selected last tab leaves 2
    // past the end of two tabs, so it drops to 1.
    const Case cases[] = {
        { "the only tab", 1, 0, 0, -1, 0 },
        { "the selected last tab", 3, 2, 2, 1, 2 },
        { "the first of three, the middle selected", 3, 1, 0, 1, 2 },
        { "a tab after the selected one", 3, 0, 2, 0, 2 },
        { "an index past the end", 2, 1, 2, 1, 2 },
        { "a negative index", 2, 1, -1, 1, 2 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChatTabsProvider tabs;
        for (int i = 0; i < c.tabCount; ++i)
            tabs.open(userTab(i + 1));
        // Needed because opening the tabs has left the last one selected.
        tabs.select(c.selected);
        tabs.close(c.close);
        EXPECT_EQ(tabs.selectedIndex(), c.selectedAfter);
        EXPECT_EQ(tabs.tabs().size(), c.countAfter);
    }
}

TEST(ChatTabsProvider, AfterDisposeNothingIsOpenAndNoOneIsNotified)
{
    ChatTabsProvider tabs;
    tabs.open(userTab(1));
    QSignalSpy changed(&tabs, &ChatTabsProvider::changed);
    tabs.dispose();
    EXPECT_FALSE(tabs.hasTabs());
    EXPECT_EQ(tabs.selectedIndex(), -1);
    tabs.open(userTab(2));
    // The spy was set before dispose(), so the count covers dispose() itself as well as the later
    // open().
    EXPECT_EQ(changed.size(), 0);
}

} // namespace
