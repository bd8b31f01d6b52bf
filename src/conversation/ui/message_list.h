#pragma once

#include "core/store/chat_message.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class AppContext;
class ChatProvider;
class ElasticPanel;
class MessageListDelegate;
class MessageListModel;
class MessageListRowsView;
class MessageListSelectionBar;
class MessageListView;
class QTimer;

// The conversation's messages, newest at the bottom: one list over the
// provider's visible messages with a painted bubble per row, inside an
// elastic panel that stretches with the user's scrolling, and the selection
// bar over its top while selecting. The message menu opens as a bottom
// sheet, the delete question as a dialog, both through the window's
// navigator; copies go to the clipboard and outcomes to snacks.
class MessageList : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kScrollEndMs = 150;

    MessageList(AppContext &context, ChatProvider &provider, QWidget *parent = nullptr);
    ~MessageList() override;

    MessageListView &view() const { return *m_view; }
    MessageListModel &model() const { return *m_model; }
    MessageListRowsView &rows() const { return *m_rows; }
    MessageListDelegate &delegate() const { return *m_delegate; }
    MessageListSelectionBar &selectionBar() const { return *m_bar; }
    ElasticPanel &panel() const { return *m_panel; }

    // Off: the bar's slide, scrolls to a row and fade-ins take no time, and
    // bubbles' pulses stand still (tests and pictures).
    void setAnimationsEnabled(bool enabled);

    // The message menu as a bottom sheet, then the chosen action.
    QCoro::Task<void> showMessageMenu(ChatMessage message);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<bool> confirmDelete(int count);
    void onViewChanged();
    void placeBar();

    AppContext &m_context;
    QPointer<ChatProvider> m_provider;
    MessageListView *m_view = nullptr;
    MessageListModel *m_model = nullptr;
    MessageListDelegate *m_delegate = nullptr;
    MessageListRowsView *m_rows = nullptr;
    ElasticPanel *m_panel = nullptr;
    MessageListSelectionBar *m_bar = nullptr;
    QTimer *m_scrollEnd = nullptr;
    bool m_wasSelecting = false;
};
