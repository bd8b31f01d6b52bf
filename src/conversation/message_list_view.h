#pragma once

#include "core/app/wide_window.h"
#include "core/async/lifetime.h"
#include "core/store/chat_message.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

class AppContext;
class ChatProvider;
class QVariantAnimation;

// The message list's state and its operations, without widgets: the
// selection and its bar's slide, the channel posts already reported as
// viewed, the message menu's items and actions, the bulk delete, and the
// three time labels. The list widget shows what it holds, hands it the
// gestures, and carries out what it asks for through its signals (the
// menu sheet, the clipboard, snacks).
class MessageListView : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSelectionBarMs = 250;
    static constexpr double kWideMaxBubbleWidth = 540;
    static constexpr double kNarrowBubbleWidthFactor = 0.82;
    static constexpr int kBaseTextSize = 14;

    enum class MenuAction { react, reply, edit, copyText, pin, unpin, selectSeveral, remove };
    struct MenuItem
    {
        MenuAction action;
        QString label; // empty for the reactions row
        bool destructive = false;
    };

    MessageListView(AppContext &context, ChatProvider &provider, QObject *parent = nullptr);
    ~MessageListView() override;

    // --- labels of an ISO-8601 "time" (UTC when it names no zone), local ---
    // "2024-3-5"; "" when the text is empty or unreadable (the same for all three).
    static QString dayKey(const QString &time);
    // "09:05"
    static QString timeLabel(const QString &time);
    // "Сегодня", "Вчера", "5 марта" in `today`'s year, else "5 марта 2023".
    static QString dateLabel(const QString &time, const QDate &today);
    // The text read as a UTC time and as the local time (invalid when the
    // text is empty or unreadable), and the labels above of a time read once
    // (a long list reads thousands).
    static QDateTime utcTime(const QString &time);
    static QDateTime localTime(const QString &time);
    static QString dayKeyOf(const QDate &date);
    static QString timeLabelOf(const QTime &time);
    static QString dateLabelOf(const QDate &date, const QDate &today);

    // --- layout rules ---
    static bool isWide(double windowWidth) { return isWideWindow(windowWidth); }
    static double maxBubbleWidth(double windowWidth);
    static int textSize(int fontSizeDelta) { return kBaseTextSize + fontSizeDelta; }

    // --- the message menu ---
    static const QStringList &reactions();
    // "id" when it is an integer, else its text read as one, else 0.
    static qint64 menuMessageId(const ChatMessage &message);
    // The items for this message, top to bottom (the reactions row first).
    static QList<MenuItem> menuItems(const ChatMessage &message, qint64 myId);
    // Each action first closes the menu (the widget does that), then runs here.
    QCoro::Task<void> runMenuAction(MenuAction action, ChatMessage message, QString emoji = {});

    // --- selection ---
    bool selectionMode() const { return m_selectionMode; }
    const QSet<qint64> &selectedIds() const { return m_selectedIds; }
    // 0 (hidden) to 1 (shown): where the selection bar's slide stands.
    double selectionBarValue() const;
    void startSelection(qint64 id);
    void toggleSelection(qint64 id);
    // The bar slides out; selection mode ends when it is gone.
    void clearSelection();
    // "[name]: text" per selected message in list order; a one-time
    // message gives its teaser, never its text.
    static QString selectionText(
        const QList<ChatMessage> &visible, const QSet<qint64> &selected, qint64 myId);
    void copySelection();
    // Asks (setDeleteConfirmation), then deletes the selection on the server
    // (server ids only) and in the box, and refreshes the list whatever
    // happened: the messages deleted before a failure are already gone.
    QCoro::Task<void> deleteSelected();
    // Answers whether to delete `count` messages; without one nothing is deleted.
    void setDeleteConfirmation(std::function<QCoro::Task<bool>(int count)> confirm);

    // --- gestures handed to the bubbles ---
    void onTap(const ChatMessage &message);
    void onLongPress(const ChatMessage &message);
    void onSecondaryTap(const ChatMessage &message) { onLongPress(message); }
    void onReplyTap(qint64 id);

    // --- scrolling and channel views ---
    double scrollDelta() const { return m_scrollDelta; }
    void setScrollDelta(double delta);
    const QSet<qint64> &viewedIds() const { return m_viewedIds; }
    // A channel post from someone else is reported as viewed once per list,
    // after the current frame; failures are ignored.
    void noteShown(const ChatMessage &message);
    // The messages the list shows whole (or filling half its height): those
    // from others that are still unread become read in the conversation.
    void noteRead(const QList<ChatMessage> &inView);

    // For tests and pictures: 0 makes the bar's slide instant.
    void setAnimationDuration(int ms);

Q_SIGNALS:
    // Selection mode, the selected ids or the bar's slide changed.
    void changed();
    void menuRequested(const ChatMessage &message);
    void clipboardRequested(const QString &text);
    void snackRequested(const QString &text, bool isError);

private:
    QCoro::Task<void> react(QString emoji, qint64 id);
    QCoro::Task<void> reportViewLater(qint64 id);
    void endSelection();

    AppContext &m_context;
    QPointer<ChatProvider> m_provider;
    double m_scrollDelta = 0;
    bool m_selectionMode = false;
    QSet<qint64> m_selectedIds;
    QSet<qint64> m_viewedIds;
    QVariantAnimation *m_selectionBar = nullptr;
    std::function<QCoro::Task<bool>(int)> m_confirmDelete;
    Lifetime m_lifetime;
};
