/*
 * Loads the state the chat screen draws from and decides whether its user may send. startUp()
 * launches the loaders as detached coroutines, then a repeating timer and the settings signal
 * launch two of them again. Each loader takes a lifetime guard before it suspends and consults it
 * before touching the view afterwards, and one that stores a result emits changed(). The topic
 * dialogs' actions end by loading the topics again, while the send rights are worked out from a
 * snapshot of the chat.
 */
#include "conversation/ui/chat_screen_view.h"

#include "conversation/chat_provider.h"
#include "conversation/conversation_log.h"
#include "core/app/app_context.h"
#include "core/app/app_settings_provider.h"
#include "core/async/clock.h"
#include "core/async/clock_timer.h"
#include "core/async/detach.h"
#include "core/async/next_turn.h"
#include "core/cache/picture_tone.h"
#include "core/net/api_client.h"
#include "core/ui/navigation/navigator.h"

#include <QColor>
#include <QDebug>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>
#include <QWidget>

#include <chrono>

ChatScreenView::ChatScreenView(AppContext &context, ChatScreenArguments arguments, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_api(context.api())
    , m_arguments(std::move(arguments))
{ }

ChatScreenView::~ChatScreenView()
{
    // Ended before the members are destroyed, so that a coroutine resuming later finds its guard
    // dead and leaves the view alone.
    m_lifetime.end();
}

void ChatScreenView::startUp()
{
    if (m_arguments.isGroup && m_arguments.groupId) {
        detach(loadTopics(), QStringLiteral("ChatScreenView: topics"));
        detach(loadInteractiveState(), QStringLiteral("ChatScreenView: room state"));
        interactiveStateTimer = m_context.clock().createTimer(this);
        interactiveStateTimer->setSingleShot(false);
        connect(interactiveStateTimer, &ClockTimer::timeout, this,
            [this] { detach(loadInteractiveState(), QStringLiteral("ChatScreenView: room state")); });
        // The first tick comes a full interval after the start, which is why the state is also
        // loaded once directly above.
        interactiveStateTimer->start(kInteractivePollMs);
    }
    detach(analyzeWallpaper(), QStringLiteral("ChatScreenView: wallpaper"));
    connect(&m_context.appSettings(), &AppSettingsProvider::changed, this,
        [this] { detach(analyzeWallpaper(), QStringLiteral("ChatScreenView: wallpaper")); });
}

QCoro::Task<void> ChatScreenView::loadTopics()
{
    if (!m_arguments.groupId)
        co_return;
    const LifeGuard g = m_lifetime.guard();
    const QJsonArray answer = co_await m_api.getTopics(*m_arguments.groupId);
    // The view may be gone by the answer: nothing of it is called before the
    // guard says it lives (a group deleted while its topics load).
    if (!g.alive() || !applies(g))
        co_return;
    // Built apart and swapped in whole, so a request that throws leaves the old list untouched.
    // Entries that are not objects are dropped: [{…}, null, 5] gives one topic.
    QList<QJsonObject> next;
    for (const QJsonValue &topic : answer) {
        if (topic.isObject())
            next.append(topic.toObject());
    }
    topics = next;
    Q_EMIT changed();
}

QCoro::Task<void> ChatScreenView::loadInteractiveState()
{
    // While the screen is not shown the timer goes on ticking, but its ticks end here without a
    // request; polling picks up again at the first tick after it is shown.
    if (!m_arguments.isGroup || !m_arguments.groupId || !m_shown)
        co_return;
    const LifeGuard g = m_lifetime.guard();
    ApiClient &api = m_api;
    QJsonObject answer;
    try {
        answer = (co_await api.get(QStringLiteral("/groups/%1/interactive_state").arg(*m_arguments.groupId)))
                     .toObject();
    } catch (const std::exception &) {
        // The banner keeps what it showed; the next poll tries again.
        co_return;
    }
    if (answer.value(QLatin1String("status")).toString() != QLatin1String("success"))
        co_return;
    const QJsonValue state = answer.value(QLatin1String("interactive_state"));
    if (!state.isObject() || !applies(g))
        co_return;
    const QJsonObject room = state.toObject();
    // Presence decides, not content: {"watch_party": {}, "voice_stage": null} sets the first flag
    // and clears the second, as a missing key would.
    const auto running = [&room](const char *key) {
        const QJsonValue value = room.value(QLatin1String(key));
        return !value.isUndefined() && !value.isNull();
    };
    watchPartyActive = running("watch_party");
    voiceStageActive = running("voice_stage");
    Q_EMIT changed();
}

QCoro::Task<void> ChatScreenView::analyzeWallpaper()
{
    if (isAnalyzingWallpaper)
        co_return;
    isAnalyzingWallpaper = true;
    const LifeGuard g = m_lifetime.guard();
    const AppSettingsProvider &settings = m_context.appSettings();
    // Both values are copied before the suspension, so nothing is read through the view until the
    // guard has been checked.
    const std::optional<QString> path = settings.chatWallpaperPath();
    const QColor plain = settings.chatWallpaper();
    // The decode waits one turn of the event loop, as a picture being read
    // would: settings changes in the meantime find the run in progress.
    co_await nextTurn(*this);
    if (!g.alive())
        co_return;
    try {
        std::optional<double> luminance;
        // An empty path counts as no picture and falls to the plain colour. A path whose file is
        // missing leaves luminance unset, so nothing is stored or emitted below.
        if (path && !path->isEmpty()) {
            if (QFileInfo::exists(*path)) {
                QString error;
                const std::optional<QColor> average = averagePictureColor(*path, &error);
                // Thrown to the handler below, so that an unreadable picture is logged and the run
                // still reaches the flag's reset.
                if (!average)
                    throw std::runtime_error(error.toStdString());
                luminance = relativeLuminance(*average);
            }
        } else {
            luminance = relativeLuminance(plain);
        }
        if (luminance && m_shown) {
            wallpaperLuminance = *luminance;
            Q_EMIT changed();
        }
    } catch (const std::exception &error) {
        qCWarning(lcConversation).noquote()
            << "Error analyzing wallpaper contrast: " + QString::fromUtf8(error.what());
    }
    // Reached after success and after a logged failure alike; if the flag stayed set, later
    // settings changes would be ignored.
    isAnalyzingWallpaper = false;
}

namespace {

void closeDialog(const QPointer<QWidget> &dialog)
{
    if (!dialog)
        return;
    if (Navigator *navigator = Navigator::of(dialog))
        navigator->closeOverlay(dialog);
}

} // namespace

QCoro::Task<bool> ChatScreenView::confirmCreateTopic(QWidget *dialog, QString title)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty() || !m_arguments.groupId)
        co_return false;
    // The dialog can be destroyed while the request is pending; this pointer then turns null and
    // closeDialog() does nothing.
    const QPointer<QWidget> shown = dialog;
    const LifeGuard g = m_lifetime.guard();
    ApiClient &api = m_api;
    try {
        co_await api.createTopic(*m_arguments.groupId, trimmed);
    } catch (const std::exception &error) {
        // The dialog stays open with the title, so the user can try again.
        qCWarning(lcConversation).noquote() << "Failed to create topic: " + QString::fromUtf8(error.what());
        co_return false;
    }
    closeDialog(shown);
    // Closing the dialog needs nothing of the view, but loading does. The result is true even if
    // the view has gone, since the topic was created.
    if (g.alive())
        co_await loadTopics();
    co_return true;
}

QCoro::Task<void> ChatScreenView::confirmDeleteTopic(QWidget *dialog, ChatProvider &chat, qint64 topicId)
{
    // Closed before the request, so the dialog is gone whatever the deletion's outcome.
    closeDialog(dialog);
    const LifeGuard g = m_lifetime.guard();
    co_await chat.deleteTopic(topicId);
    if (g.alive())
        co_await loadTopics();
}

bool ChatScreenView::administers(const QString &role)
{
    return role == QLatin1String("admin") || role == QLatin1String("creator");
}

ChatScreenView::SendRights ChatScreenView::SendRights::of(const ChatProvider &chat)
{
    // The values follow the struct's field order. Swapping neighbours of one type, such as the two
    // block flags, would still compile.
    return { chat.myId(), chat.peerId(), chat.isGroup(), chat.isChannel(), chat.role(), chat.blockedByThem(),
        chat.blockedByMe() };
}

bool ChatScreenView::SendRights::allowed() const
{
    if (peerId == ChatProvider::systemAccountId && myId != ChatProvider::systemAccountId)
        return false;
    // The channel flag counts only together with the group flag. In a channel a "member" is
    // refused here, while a "creator" goes on to the block test.
    if (isGroup && isChannel && !administers(role))
        return false;
    return !blockedByThem && !blockedByMe;
}

QString ChatScreenView::SendRights::restrictionKey() const
{
    // Meaningful once allowed() is false, as some key is returned in any case. The user's own
    // block wins: with both sides blocking, the key is "blocked_by_me". The last key covers a
    // block by the other side and the system account's chat.
    if (blockedByMe)
        return QStringLiteral("blocked_by_me");
    if (isGroup && isChannel)
        return QStringLiteral("only_admins_send");
    return QStringLiteral("user_restricted_access");
}

