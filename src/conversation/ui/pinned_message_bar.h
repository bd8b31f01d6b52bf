#pragma once

#include "core/store/chat_message.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

class ChatProvider;
class IconButton;
class LocaleProvider;
class PinnedMessageBarView;

// The bar under the chat's header: one pinned message at a time with its
// number, previous and next when there are several, and a button that opens
// the sheet of all of them. Without pinned messages it takes no space.
class PinnedMessageBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 60;

    PinnedMessageBar(ChatProvider &provider, LocaleProvider &locale, QWidget *parent = nullptr);
    ~PinnedMessageBar() override;

    PinnedMessageBarView &view() const { return *m_view; }
    // The messages whose "is_pinned" is set, in list order: the chat screen
    // passes them on every rebuild (PinnedMessageBarView::pinnedMessages).
    void setPinned(const QList<ChatMessage> &pinned);
    QString title() const;
    // The area whose tap scrolls to the shown message.
    QRect textArea() const;

    QCoro::Task<void> openSheet();

    // The text in at most two lines of this width, the second cut with an
    // ellipsis.
    static QString twoLines(const QString &text, const QFont &font, int width);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void onViewChanged();
    void placeButtons();

    QPointer<ChatProvider> m_provider;
    LocaleProvider &m_locale;
    PinnedMessageBarView *m_view = nullptr;
    IconButton *m_previous = nullptr;
    IconButton *m_next = nullptr;
    IconButton *m_list = nullptr;
};
