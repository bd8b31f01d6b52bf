#pragma once

#include "core/net/server_config.h"
#include "core/session/session.h"

#include <QObject>

#include <memory>

class ApiClient;
class AppSettingsProvider;
class BackgroundExecution;
class Cameras;
class ClientTempFolder;
class Clock;
class Connectivity;
class DraftService;
class FileCache;
class FileDialogs;
class FirstFrame;
class IncomingCallUi;
class LinkPreviewService;
class LocaleProvider;
class MessageStoreService;
class NetworkImageCache;
class OfflineQueueService;
class Preferences;
class PushMessaging;
class QeltEngine;
class ScreenRegistry;
class SecureStore;
class SocketProvider;
class UrlLauncher;
class WakeLock;
class WebRtcEngine;

// Platform services beyond the two stores. Any left empty gets the stand-in:
// a connectivity that reports "online" and never changes, the in-memory
// incoming-call screen, push messaging without a token, a URL launcher that
// only records what it is asked to open, the machine's clock, no camera, and
// the in-memory WebRTC layer, wake lock and background execution.
struct PlatformServices
{
    std::unique_ptr<Clock> clock;
    std::unique_ptr<Connectivity> connectivity;
    std::unique_ptr<IncomingCallUi> incomingCallUi;
    std::unique_ptr<PushMessaging> pushMessaging;
    std::unique_ptr<UrlLauncher> urlLauncher;
    std::unique_ptr<FileDialogs> fileDialogs;
    std::unique_ptr<Cameras> cameras;
    // Calls: peer connections, local media and renderers; the screen kept
    // awake during a call; the notification while the screen is shared.
    std::unique_ptr<WebRtcEngine> webRtc;
    std::unique_ptr<WakeLock> wakeLock;
    std::unique_ptr<BackgroundExecution> backgroundExecution;

    // Out of line, so that users need not see the complete service types.
    PlatformServices();
    PlatformServices(PlatformServices &&) noexcept;
    PlatformServices &operator=(PlatformServices &&) noexcept;
    ~PlatformServices();
};

// Owns the process-wide services, all made when the context is made (the
// subsystems above the core add theirs through their install functions right
// after). One context exists while the client runs; each test builds its own
// with a test server address and in-memory platform backends. Code reaches
// the services through the context it was given; current() is only for the
// free functions listed in docs/decisions.md.
class AppContext : public QObject
{
    Q_OBJECT
public:
    AppContext(ServerConfig server, std::unique_ptr<Preferences> preferences,
        std::unique_ptr<SecureStore> secureStore, QObject *parent = nullptr);
    AppContext(ServerConfig server, std::unique_ptr<Preferences> preferences,
        std::unique_ptr<SecureStore> secureStore, PlatformServices platform, QObject *parent = nullptr);
    ~AppContext() override;

    // The client's own context: the server from the environment or the
    // build, preferences in the user's config folder, the platform key store,
    // the machine's connectivity (watched from the first frame on). The file choosers need widgets, which the
    // core's logic does not link: the entry point hands them in.
    static std::unique_ptr<AppContext> createForDesktop(std::unique_ptr<FileDialogs> fileDialogs = {});

    // The context that was made last and still lives; nullptr when none.
    static AppContext *current();

    const ServerConfig &server() const { return m_server; }
    // Every timer and every "now" of the client.
    Clock &clock() const { return *m_clock; }
    Preferences &preferences() const { return *m_preferences; }
    // The signed-in user as stored now: read on each call, so that a screen
    // made after a sign-in or a profile change sees the new values.
    Session session() const;
    SecureStore &secureStore() const { return *m_secureStore; }
    Connectivity &connectivity() const { return *m_connectivity; }
    IncomingCallUi &incomingCallUi() const { return *m_incomingCallUi; }
    PushMessaging &pushMessaging() const { return *m_pushMessaging; }
    UrlLauncher &urlLauncher() const { return *m_urlLauncher; }
    FileDialogs &fileDialogs() const { return *m_fileDialogs; }
    Cameras &cameras() const { return *m_cameras; }
    WebRtcEngine &webRtc() const { return *m_webRtc; }
    WakeLock &wakeLock() const { return *m_wakeLock; }
    BackgroundExecution &backgroundExecution() const { return *m_backgroundExecution; }

    ApiClient &api() const { return *m_api; }
    // The box engine of this context (no home folder until start-up sets
    // the Documents folder) and the message store over its box "messages".
    QeltEngine &qelt() const { return *m_qelt; }
    MessageStoreService &messageStore() const { return *m_messageStore; }
    DraftService &drafts() const { return *m_drafts; }
    // Sends what failed to go out; installSecurityServices gives it its
    // sealing and hooks it to the socket's connects.
    OfflineQueueService &offlineQueue() const { return *m_offlineQueue; }
    // The UI language and the client's texts; every context starts in Russian.
    LocaleProvider &locale() const { return *m_locale; }
    AppSettingsProvider &appSettings() const { return *m_appSettings; }
    // Screens by name; each subsystem registers its own.
    ScreenRegistry &screens() const { return *m_screens; }
    // What waits for the window's first frame; the shell marks it.
    FirstFrame &firstFrame() const { return *m_firstFrame; }

    // The client's own temporary folder (the platform's temporary folder
    // decides where: tests point it at their own) and what keeps files in
    // it: network pictures in "images", downloaded files in "files".
    ClientTempFolder &tempFolder() const { return *m_tempFolder; }
    NetworkImageCache &imageCache() const { return *m_imageCache; }
    FileCache &fileCache() const { return *m_fileCache; }
    LinkPreviewService &linkPreviews() const { return *m_linkPreviews; }

    // The socket exists with the context but stays idle until the first
    // code that needs the channel (an open chat) starts it; it then connects
    // as soon as a user is signed in. Starting again does nothing.
    SocketProvider &socket() const { return *m_socket; }
    void startSocket();

    // Services of the subsystems above the core (the end-to-end layer …) are
    // children of the context, added by their subsystem's install function
    // and reached through that subsystem's typed accessors. They are released
    // before the core services, newest first.
    void addService(QObject *service);
    template <class T> T *findService() const
    {
        return findChild<T *>(QString(), Qt::FindDirectChildrenOnly);
    }
    // Throws std::logic_error when no such service was added.
    template <class T> T &service() const
    {
        if (T *found = findService<T>())
            return *found;
        throwMissingService(T::staticMetaObject.className());
    }

private:
    [[noreturn]] static void throwMissingService(const char *className);

    // First, so that it goes last: every service may hold its timers.
    std::unique_ptr<Clock> m_clock;
    ServerConfig m_server;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<SecureStore> m_secureStore;
    std::unique_ptr<Connectivity> m_connectivity;
    std::unique_ptr<IncomingCallUi> m_incomingCallUi;
    std::unique_ptr<PushMessaging> m_pushMessaging;
    std::unique_ptr<QeltEngine> m_qelt;
    std::unique_ptr<MessageStoreService> m_messageStore;
    std::unique_ptr<UrlLauncher> m_urlLauncher;
    std::unique_ptr<FileDialogs> m_fileDialogs;
    std::unique_ptr<Cameras> m_cameras;
    std::unique_ptr<WebRtcEngine> m_webRtc;
    std::unique_ptr<WakeLock> m_wakeLock;
    std::unique_ptr<BackgroundExecution> m_backgroundExecution;
    // Declared after what they use, so they go first.
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<SocketProvider> m_socket;
    std::unique_ptr<DraftService> m_drafts;
    std::unique_ptr<OfflineQueueService> m_offlineQueue;
    std::unique_ptr<LocaleProvider> m_locale;
    std::unique_ptr<AppSettingsProvider> m_appSettings;
    std::unique_ptr<ScreenRegistry> m_screens;
    std::unique_ptr<FirstFrame> m_firstFrame;
    std::unique_ptr<ClientTempFolder> m_tempFolder;
    std::unique_ptr<NetworkImageCache> m_imageCache;
    std::unique_ptr<FileCache> m_fileCache;
    std::unique_ptr<LinkPreviewService> m_linkPreviews;
    AppContext *m_previous = nullptr;
};
