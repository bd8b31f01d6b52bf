/*
 * Runs the message list's behaviour apart from drawing: time labels, the message menu, selection,
 * deletion and reports of what was seen. Taps and menu choices come in as calls; results leave as
 * signals or as calls to the provider and the API client. Removing one message is a selection of
 * one passed to deleteSelected(), so both ways share m_selectedIds and the bar animation. Leaving
 * selection takes two steps: clearSelection() runs the bar backwards, and endSelection() empties
 * the set when it is done. setDeleteConfirmation() has to come before deletion can work.
 */
#include "conversation/message_list_view.h"

#include "conversation/chat_provider.h"
#include "conversation/conversation_log.h"
#include "conversation/message_rows.h"
#include "conversation/one_time_teaser.h"
#include "core/app/app_context.h"
#include "core/app/haptics.h"
#include "core/async/detach.h"
#include "core/net/api_client.h"
#include "core/store/message_store_service.h"

#include <QDateTime>
#include <QLocale>
#include <QVariantAnimation>

#include <algorithm>

MessageListView::MessageListView(AppContext &context, ChatProvider &provider, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_provider(&provider)
    , m_selectionBar(new QVariantAnimation(this))
{
    m_selectionBar->setStartValue(0.0);
    m_selectionBar->setEndValue(1.0);
    m_selectionBar->setDuration(kSelectionBarMs);
    connect(m_selectionBar, &QVariantAnimation::valueChanged, this, &MessageListView::changed);
    // A forward run finishes too and must leave the selection on, hence the direction test. stop()
    // does not emit finished, so a selection started while the bar is closing is not wiped by the
    // broken-off run.
    connect(m_selectionBar, &QAbstractAnimation::finished, this, [this] {
        if (m_selectionBar->direction() == QAbstractAnimation::Backward)
            endSelection();
    });
}

MessageListView::~MessageListView()
{
    // A deleteSelected() still waiting holds a guard on this object and asks it before touching
    // members again.
    m_lifetime.end();
}

QDateTime MessageListView::utcTime(const QString &time)
{
    if (time.isEmpty())
        return {};
    // A time without "Z" is read as UTC, so "10:00:00" at its end means ten o'clock UTC, not
    // local. Empty or unreadable times give an invalid QDateTime, which the label methods below
    // turn into an empty string.
    const QString utc = time.endsWith(QLatin1Char('Z')) ? time : time + QLatin1Char('Z');
    const QDateTime parsed = QDateTime::fromString(utc, Qt::ISODateWithMs);
    return parsed.isValid() ? parsed : QDateTime();
}

QDateTime MessageListView::localTime(const QString &time)
{
    const QDateTime utc = utcTime(time);
    return utc.isValid() ? utc.toLocalTime() : QDateTime();
}

QString MessageListView::dayKey(const QString &time)
{
    const QDateTime local = localTime(time);
    return local.isValid() ? dayKeyOf(local.date()) : QString();
}

QString MessageListView::timeLabel(const QString &time)
{
    const QDateTime local = localTime(time);
    return local.isValid() ? timeLabelOf(local.time()) : QString();
}

QString MessageListView::dateLabel(const QString &time, const QDate &today)
{
    const QDateTime local = localTime(time);
    return local.isValid() ? dateLabelOf(local.date(), today) : QString();
}

QString MessageListView::dayKeyOf(const QDate &date)
{
    // Month and day are not padded: month 3, day 5 ends in "-3-5". Keys can be compared for
    // equality, but sorting them as text would not give date order.
    return QStringLiteral("%1-%2-%3").arg(date.year()).arg(date.month()).arg(date.day());
}

QString MessageListView::timeLabelOf(const QTime &time)
{
    return time.toString(QStringLiteral("HH:mm"));
}

QString MessageListView::dateLabelOf(const QDate &date, const QDate &today)
{
    if (date == today)
        return QStringLiteral("Сегодня");
    // Calendar days count, not hours: a message of 23:59 is already "Вчера" two minutes later.
    if (date == today.addDays(-1))
        return QStringLiteral("Вчера");
    // "MMMM" after a day gives the genitive: "5 марта", not "5 март".
    static const QLocale russian(QLocale::Russian, QLocale::Russia);
    return russian.toString(
        date, date.year() == today.year() ? QStringLiteral("d MMMM") : QStringLiteral("d MMMM yyyy"));
}

double MessageListView::maxBubbleWidth(double windowWidth)
{
    return isWide(windowWidth) ? kWideMaxBubbleWidth : kNarrowBubbleWidthFactor * windowWidth;
}

const QStringList &MessageListView::reactions()
{
    static const QStringList list { QStringLiteral("👍"), QStringLiteral("❤️"), QStringLiteral("🔥"),
        QStringLiteral("😂"), QStringLiteral("😮"), QStringLiteral("😢"), QStringLiteral("🎉") };
    return list;
}

qint64 MessageListView::menuMessageId(const ChatMessage &message)
{
    const QJsonValue id = message.json().value(QLatin1String("id"));
    if (id.isDouble()) {
        // A JSON number is taken only when it is whole: 12 gives 12, while 12.5 gives 0. Text such
        // as "17" is parsed below, and 0 stands for no usable id. Negative ids pass through, so
        // callers that need a positive one test for it.
        const double value = id.toDouble();
        return value == double(qint64(value)) ? qint64(value) : 0;
    }
    bool ok = false;
    const qint64 parsed = id.toString().toLongLong(&ok);
    return ok ? parsed : 0;
}

QList<MessageListView::MenuItem> MessageListView::menuItems(const ChatMessage &message, qint64 myId)
{
    const qint64 id = menuMessageId(message);
    const bool mine = message.senderId() == myId;
    const bool oneTime = message.isOneTime();
    const QString text = message.json().value(QLatin1String("text")).toString();

    QList<MenuItem> items;
    // The reaction entry has no label; the chosen emoji arrives as an argument of runMenuAction().
    items.append({ MenuAction::react, {} });
    items.append({ MenuAction::reply, QStringLiteral("Ответить") });
    // A one-time text never leaves its reader: not into the composer, not
    // onto the clipboard.
    if (mine && id > 0 && message.messageType() != QLatin1String(ChatMessage::kTypePoll) && !oneTime)
        items.append({ MenuAction::edit, QStringLiteral("Редактировать") });
    if (!text.isEmpty() && !oneTime)
        items.append({ MenuAction::copyText, QStringLiteral("Копировать текст") });
    if (id > 0) {
        items.append(message.isPinned()
                ? MenuItem { MenuAction::unpin, QStringLiteral("Открепить сообщение") }
                : MenuItem { MenuAction::pin, QStringLiteral("Закрепить сообщение") });
    }
    items.append({ MenuAction::selectSeveral, QStringLiteral("Выбрать несколько") });
    if (id > 0)
        items.append({ MenuAction::remove, QStringLiteral("Удалить сообщение"), true });
    return items;
}

// The arguments are taken by value because the coroutine can go on after the caller's own objects
// are gone.
QCoro::Task<void> MessageListView::runMenuAction(MenuAction action, ChatMessage message, QString emoji)
{
    const qint64 id = menuMessageId(message);
    switch (action) {
    case MenuAction::react:
        co_await react(emoji, id);
        break;
    case MenuAction::reply:
        if (m_provider)
            m_provider->startReply(message);
        break;
    case MenuAction::edit:
        if (m_provider)
            m_provider->startEdit(message);
        break;
    case MenuAction::copyText:
        Q_EMIT clipboardRequested(message.json().value(QLatin1String("text")).toString());
        detach(hapticConfirm(), QStringLiteral("haptic"));
        Q_EMIT snackRequested(QStringLiteral("Текст скопирован в буфер"), false);
        break;
    case MenuAction::pin:
    case MenuAction::unpin:
        if (m_provider)
            co_await m_provider->togglePin(id, action == MenuAction::unpin);
        break;
    case MenuAction::selectSeveral:
        startSelection(id);
        break;
    case MenuAction::remove:
        // Removing one message takes the path for several: this id replaces any earlier selection,
        // and deleteSelected() asks for confirmation with a count of 1. When the user declines,
        // selection mode stays on with this message selected.
        startSelection(id);
        co_await deleteSelected();
        break;
    }
}

QCoro::Task<void> MessageListView::react(QString emoji, qint64 id)
{
    // Taken before the first wait, so that nothing after it reads a member of this object, which
    // may be gone by then.
    ApiClient &api = m_context.api();
    co_await hapticConfirm();
    try {
        // The chip appears when the "reaction" frame comes back.
        co_await api.reactToMessage(emoji, id);
    } catch (const std::exception &error) {
        qCWarning(lcConversation).noquote() << "MessageListView: reaction failed:" << error.what();
    }
}

double MessageListView::selectionBarValue() const
{
    return m_selectionBar->currentValue().toDouble();
}

void MessageListView::setAnimationDuration(int ms)
{
    m_selectionBar->setDuration(ms);
}

void MessageListView::startSelection(qint64 id)
{
    m_selectionMode = true;
    m_selectedIds = { id };
    m_selectionBar->stop();
    m_selectionBar->setDirection(QAbstractAnimation::Forward);
    // With no duration there is no run to wait for: setting the time makes the animation work out
    // its value, and going forward that is the end value, 1.0.
    if (m_selectionBar->duration() == 0)
        m_selectionBar->setCurrentTime(0);
    else
        m_selectionBar->start();
    detach(hapticTap(), QStringLiteral("haptic"));
    Q_EMIT changed();
}

void MessageListView::toggleSelection(qint64 id)
{
    if (m_selectedIds.contains(id))
        m_selectedIds.remove(id);
    else
        m_selectedIds.insert(id);
    // Dropping the last id leaves selection mode. clearSelection() gives its own haptic tap and
    // signal, so returning here avoids doing both twice.
    if (m_selectedIds.isEmpty()) {
        clearSelection();
        return;
    }
    detach(hapticTap(), QStringLiteral("haptic"));
    Q_EMIT changed();
}

void MessageListView::clearSelection()
{
    detach(hapticTap(), QStringLiteral("haptic"));
    // start() does nothing on a running animation, so a bar still opening is stopped first.
    // Started from rest, a backward run begins at the full value and goes down to 0.0.
    m_selectionBar->stop();
    m_selectionBar->setDirection(QAbstractAnimation::Backward);
    // Without a duration the selection ends at once. Otherwise m_selectionMode and the ids stay as
    // they are until the backward run finishes, so code that needs the ids must not count on
    // either timing.
    if (m_selectionBar->duration() == 0) {
        endSelection();
        return;
    }
    m_selectionBar->start();
    Q_EMIT changed();
}

void MessageListView::endSelection()
{
    m_selectionMode = false;
    m_selectedIds.clear();
    Q_EMIT changed();
}

QString MessageListView::selectionText(
    const QList<ChatMessage> &visible, const QSet<qint64> &selected, qint64 myId)
{
    QStringList lines;
    // Walking the visible messages puts the lines in list order, whatever order they were selected
    // in. Selected ids that are no longer visible add no line, and a message without a sender name
    // starts with "[Участник]: ".
    for (const ChatMessage &message : visible) {
        if (!selected.contains(menuMessageId(message)))
            continue;
        const QJsonValue name = message.json().value(QLatin1String("sender_name"));
        const QString text = message.isOneTime() ? oneTimeTeaser(message, message.senderId() == myId)
                                                 : message.json().value(QLatin1String("text")).toString();
        lines.append(QLatin1Char('[') + (name.isString() ? name.toString() : QStringLiteral("Участник"))
            + QStringLiteral("]: ") + text);
    }
    return lines.join(QLatin1Char('\n'));
}

void MessageListView::copySelection()
{
    if (!m_provider)
        return;
    // The text has to be built before clearSelection(), which may empty the set immediately.
    Q_EMIT clipboardRequested(
        selectionText(m_provider->visibleMessages(), m_selectedIds, m_provider->myId()));
    detach(hapticConfirm(), QStringLiteral("haptic"));
    Q_EMIT snackRequested(QStringLiteral("Выбранные сообщения скопированы в буфер"), false);
    clearSelection();
}

void MessageListView::setDeleteConfirmation(std::function<QCoro::Task<bool>(int)> confirm)
{
    m_confirmDelete = std::move(confirm);
}

QCoro::Task<void> MessageListView::deleteSelected()
{
    // The list can be closed during the confirmation or the haptic wait, so the guard is asked
    // after each of them before members are read.
    const LifeGuard g = m_lifetime.guard();
    if (!m_confirmDelete)
        co_return;
    const bool yes = co_await m_confirmDelete(int(m_selectedIds.size()));
    if (!g.alive() || !yes)
        co_return;
    co_await hapticAlert();
    if (!g.alive())
        co_return;
    // Copied before clearSelection() can empty the set, and sorted because a QSet has no order: 9,
    // 3 and 5 are deleted as 3, 5, 9.
    QList<qint64> ids = m_selectedIds.values();
    std::sort(ids.begin(), ids.end());
    clearSelection();
    // Taken before the waits: the list may close while they run.
    QPointer<ChatProvider> provider = m_provider;
    ApiClient &api = m_context.api();
    MessageStoreService &store = m_context.messageStore();
    if (!provider)
        co_return;
    provider->setBusy(true);
    try {
        for (qint64 id : ids) {
            // The server goes first, and the local copy is dropped once that succeeds; ids that
            // are not positive exist for the store alone here. A failure ends the loop: if 5 fails
            // among 3, 5, 9, then 3 is gone, 5 stays in the store and 9 is not tried.
            if (id > 0)
                co_await api.deleteMessage(id);
            store.deleteMessage(id);
        }
    } catch (const std::exception &error) {
        const QString line
            = QStringLiteral("Ошибка удаления выбранных сообщений: ") + QString::fromUtf8(error.what());
        qCWarning(lcConversation).noquote() << "MessageListView:" << line;
        if (g.alive())
            Q_EMIT snackRequested(line, true);
    }
    // Whatever failed, what was deleted before it is gone from the server
    // and the box: the list must not go on showing it.
    if (provider)
        co_await provider->refreshMessages();
    // Tested again because the refresh is one more wait during which the provider may go away.
    if (provider)
        provider->setBusy(false);
}

void MessageListView::onTap(const ChatMessage &message)
{
    // Outside selection mode a tap on a message does nothing here.
    if (m_selectionMode)
        toggleSelection(menuMessageId(message));
}

void MessageListView::onLongPress(const ChatMessage &message)
{
    if (m_selectionMode)
        toggleSelection(menuMessageId(message));
    else
        Q_EMIT menuRequested(message);
}

void MessageListView::onReplyTap(qint64 id)
{
    if (m_provider)
        m_provider->scrollToMessage(id);
}

void MessageListView::setScrollDelta(double delta)
{
    m_scrollDelta = delta;
}

void MessageListView::noteShown(const ChatMessage &message)
{
    if (!m_provider || !m_provider->isChannel() || message.senderId() == m_provider->myId())
        return;
    const qint64 id = menuMessageId(message);
    if (id <= 0 || m_viewedIds.contains(id))
        return;
    // Marked before the request goes out, so painting the same message again while it is pending
    // sends no second report. The queued call below has this object as its context and is dropped
    // if the list is destroyed first.
    m_viewedIds.insert(id);
    // After the frame that shows it: painting never waits on the network.
    QMetaObject::invokeMethod(
        this, [this, id] { detach(m_context.api().markViewed(id), QStringLiteral("reporting a view")); },
        Qt::QueuedConnection);
}

void MessageListView::noteRead(const QList<ChatMessage> &inView)
{
    if (!m_provider)
        return;
    QSet<qint64> ids;
    // Messages without an id are passed over, and the rest reach the provider as one set, so a
    // screen of ten unread messages makes one call, not ten.
    for (const ChatMessage &message : inView) {
        if (MessageRows::isUnread(message, m_provider->myId()) && message.id())
            ids.insert(*message.id());
    }
    if (!ids.isEmpty())
        m_provider->markShownAsRead(ids);
}
