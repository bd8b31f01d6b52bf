#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class AppContext;
class ChatTabsProvider;
class QAbstractButton;
class QHBoxLayout;

// The desktop strip of open chat tabs under the chat header: one chip per tab
// of the holder (the home's ChatTabsProvider), in tab order, each with the tab's avatar, its title (bold on
// the selected tab) and a close mark that closes the tab in the holder.
// Clicking a chip switches the holder to its tab.
class ChatTabStrip : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 44;
    static constexpr int kFadeInMs = 100;

    ChatTabStrip(AppContext &context, ChatTabsProvider &holder, QWidget *parent = nullptr);

    ChatTabsProvider *holder() const;
    // One chip per tab ("tabChip"), each holding its close mark ("closeTab").
    QList<QWidget *> chips() const { return m_chips; }
    static QAbstractButton *closeMark(QWidget *chip);

    // Rebuilds the chips when the tabs or the selection changed.
    void rebuild();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeChip(int index, bool selected, bool fresh);

    AppContext &m_context;
    QPointer<ChatTabsProvider> m_holder;
    QHBoxLayout *m_row = nullptr;
    QList<QWidget *> m_chips;
    // What the chips show: each tab's key and title, and the selected index.
    QStringList m_builtTabs;
    int m_builtSelection = -2;
};
