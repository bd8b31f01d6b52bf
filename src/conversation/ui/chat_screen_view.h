#pragma once

#include "core/app/core_routes.h"
#include "core/async/lifetime.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>

#include <optional>

class AppContext;
class ApiClient;
class ChatProvider;
class ClockTimer;
class QColor;
class QWidget;

// The chat screen's own state beside its ChatProvider: the group's topics,
// the room banner's flags, the wallpaper's brightness and the drag flag, with
// the loaders that fill them. Results of a loader are applied only while the
// screen is shown (setShown); the screen rebuilds on changed().
class ChatScreenView : public QObject
{
    Q_OBJECT
public:
    static constexpr int kInteractivePollMs = 10000;

    ChatScreenView(AppContext &context, ChatScreenArguments arguments, QObject *parent = nullptr);
    ~ChatScreenView() override;

    const ChatScreenArguments &arguments() const { return m_arguments; }

    // --- the screen's state ---
    std::optional<qint64> selectedTopicId;
    QList<QJsonObject> topics;
    bool isDraggingFiles = false;
    double wallpaperLuminance = 0;
    bool isAnalyzingWallpaper = false;
    bool watchPartyActive = false;
    bool voiceStageActive = false;
    // The room poll; only for groups with an id, from startUp() on.
    ClockTimer *interactiveStateTimer = nullptr;

    // Whether results may still be applied; the screen sets it while it is
    // on a navigator.
    void setShown(bool shown) { m_shown = shown; }
    bool shown() const { return m_shown; }

    // Topics and the room state for a group with an id (then every 10 s the
    // room state again), the wallpaper, and the wallpaper again on every
    // settings change.
    void startUp();
    // GET the group's topics; a failure keeps the list.
    QCoro::Task<void> loadTopics();
    // GET the room state; failures, another status and a null state change
    // nothing.
    QCoro::Task<void> loadInteractiveState();
    // The wallpaper's (or plain colour's) relative luminance; a missing file
    // keeps the previous value, a run in progress makes this one do nothing.
    QCoro::Task<void> analyzeWallpaper();

    // The topic dialogs' actions. Create: a title blank after trimming does
    // nothing; otherwise the group gets the trimmed title, the dialog closes
    // when it is still shown and the topics load again. A refused request
    // leaves the dialog open. True when the topic was created.
    QCoro::Task<bool> confirmCreateTopic(QWidget *dialog, QString title);
    // Delete: closes the dialog, deletes the topic through the chat (which
    // leaves a deleted current topic) and loads the topics again. The screen's
    // selectedTopicId stays as it was.
    QCoro::Task<void> confirmDeleteTopic(QWidget *dialog, ChatProvider &chat, qint64 topicId);

    // What decides whether the composer shows, as the chat holds it.
    struct SendRights
    {
        qint64 myId = 0;
        qint64 peerId = 0;
        bool isGroup = false;
        bool isChannel = false;
        QString role = QStringLiteral("member");
        bool blockedByThem = false;
        bool blockedByMe = false;

        static SendRights of(const ChatProvider &chat);
        // Not the assistant account's chat (unless it is me), not a channel
        // unless I administer it, blocked by neither side.
        bool allowed() const;
        // The text key of the banner shown in the composer's place.
        QString restrictionKey() const;
    };
    // The admin or creator of the group.
    static bool administers(const QString &role);

Q_SIGNALS:
    void changed();

private:
    bool applies(const LifeGuard &guard) const { return guard.alive() && m_shown; }

    AppContext &m_context;
    ApiClient &m_api;
    ChatScreenArguments m_arguments;
    bool m_shown = true;
    Lifetime m_lifetime;
};
