#pragma once

#include "core/store/chat_message.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class AppContext;
class ChatProvider;
class ClockTimer;
class ElasticPanel;
class MessageListDelegate;
class MessageListModel;
class MessageListRows;
class MessageListSelectionBar;
class MessageListView;

// The conversation's messages, newest at the bottom: one list over the
// provider's visible messages with a painted bubble per row, inside an
// elastic panel that stretches with the user's scrolling, and the selection
// bar over its top while selecting. The message menu opens as a bottom
// sheet, the delete question as a dialog, both through the window's
// navigator; copies go to the clipboard and outcomes to snacks. Messages
// from others count as read once the list has shown them.
class MessageList : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kScrollEndMs = 150;

    MessageList(AppContext &context, ChatProvider &provider, QWidget *parent = nullptr);
    ~MessageList() override;

    MessageListView &view() const { return *m_view; }
    MessageListModel &model() const { return *m_model; }
    MessageListRows &rows() const { return *m_rows; }
    MessageListDelegate &delegate() const { return *m_delegate; }
    MessageListSelectionBar &selectionBar() const { return *m_bar; }
    ElasticPanel &panel() const { return *m_panel; }

    // Off: the bar's slide, scrolls to a row and fade-ins take no time, and
    // bubbles' pulses stand still (tests and pictures).
    void setAnimationsEnabled(bool enabled);

    // The message menu as a bottom sheet, then the chosen action.
    QCoro::Task<void> showMessageMenu(ChatMessage message);

    // A widget that lies over the list's top edge (the chat's summary
    // pill), taken in as a child. It spans the list's width, sits under the
    // selection bar while that shows, and takes clicks only on its visible
    // children: the rows under the rest of its band stay within reach. The
    // oldest end starts below it.
    void setTopOverlay(QWidget *overlay);
    QWidget *topOverlay() const { return m_overlay; }
    // Between the overlay's foot and the first row's day separator.
    static constexpr int kOverlayGap = 8;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<bool> confirmDelete(int count);
    void onViewChanged();
    void placeBar();
    void placeOverlay();
    void placeOverlaySoon();
    void markReadSoon();
    void markRead();
    // Runs `step` once the events already waiting are through (layouts
    // done), once however often it is asked for meanwhile.
    void runSoon(bool &queued, void (MessageList::*step)());

    AppContext &m_context;
    QPointer<ChatProvider> m_provider;
    MessageListView *m_view = nullptr;
    MessageListModel *m_model = nullptr;
    MessageListDelegate *m_delegate = nullptr;
    MessageListRows *m_rows = nullptr;
    ElasticPanel *m_panel = nullptr;
    MessageListSelectionBar *m_bar = nullptr;
    ClockTimer *m_scrollEnd = nullptr;
    bool m_wasSelecting = false;
    QPointer<QWidget> m_overlay;
    bool m_overlayQueued = false;
    bool m_readQueued = false;
};
