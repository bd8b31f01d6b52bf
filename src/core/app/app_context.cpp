#include "core/app/app_context.h"

#include "core/app/app_lock_state.h"
#include "core/app/app_settings_provider.h"
#include "core/app/dead_man_switch_service.h"
#include "core/app/deferred_connectivity.h"
#include "core/app/first_frame.h"
#include "core/app/locale_provider.h"
#include "core/app/screen_registry.h"
#include "core/async/system_clock.h"
#include "core/cache/client_temp_folder.h"
#include "core/cache/file_cache.h"
#include "core/cache/link_preview_service.h"
#include "core/cache/network_image_cache.h"
#include "core/net/api_client.h"
#include "core/net/socket_provider.h"
#include "core/store/draft_service.h"
#include "core/store/message_store_service.h"
#include "core/store/offline_queue_service.h"
#include "db/qelt_engine.h"
#include "platform/background_execution.h"
#include "platform/camera_feed.h"
#include "platform/connectivity.h"
#include "platform/dbus_background_execution.h"
#include "platform/dbus_wake_lock.h"
#include "platform/desktop_url_launcher.h"
#include "platform/file_dialogs.h"
#include "platform/incoming_call_ui.h"
#include "platform/keychain_secure_store.h"
#include "platform/local_user_verification.h"
#include "platform/network_connectivity.h"
#include "platform/preferences.h"
#include "platform/push_messaging.h"
#include "platform/qt_cameras.h"
#include "platform/secure_store.h"
#include "platform/settings_preferences.h"
#include "platform/url_launcher.h"
#include "platform/wake_lock.h"
#include "platform/webrtc/gst/gst_web_rtc_engine.h"
#include "platform/webrtc/memory_web_rtc_engine.h"

#include <stdexcept>

namespace {
// The top of the chain of contexts. It is a plain pointer without locking and owns nothing.
AppContext *g_current = nullptr;
}

PlatformServices::PlatformServices() = default;
PlatformServices::PlatformServices(PlatformServices &&) noexcept = default;
PlatformServices &PlatformServices::operator=(PlatformServices &&) noexcept = default;
PlatformServices::~PlatformServices() = default;

AppContext::AppContext(ServerConfig server, std::unique_ptr<Preferences> preferences,
    std::unique_ptr<SecureStore> secureStore, QObject *parent)
    : AppContext(
        std::move(server), std::move(preferences), std::move(secureStore), PlatformServices {}, parent)
{ }

// Members are initialised in their declared order, so the engine exists before the message store
// that takes a reference to it. The previous context is noted here, before the body replaces the
// global pointer.
AppContext::AppContext(ServerConfig server, std::unique_ptr<Preferences> preferences,
    std::unique_ptr<SecureStore> secureStore, PlatformServices platform, QObject *parent)
    : QObject(parent)
    , m_clock(std::move(platform.clock))
    , m_server(std::move(server))
    , m_preferences(std::move(preferences))
    , m_secureStore(std::move(secureStore))
    , m_connectivity(std::move(platform.connectivity))
    , m_incomingCallUi(std::move(platform.incomingCallUi))
    , m_pushMessaging(std::move(platform.pushMessaging))
    , m_qelt(std::make_unique<QeltEngine>())
    , m_messageStore(std::make_unique<MessageStoreService>(*m_qelt))
    , m_urlLauncher(std::move(platform.urlLauncher))
    , m_fileDialogs(std::move(platform.fileDialogs))
    , m_cameras(std::move(platform.cameras))
    , m_webRtc(std::move(platform.webRtc))
    , m_wakeLock(std::move(platform.wakeLock))
    , m_backgroundExecution(std::move(platform.backgroundExecution))
    , m_previous(g_current)
{
    if (!m_clock)
        m_clock = std::make_unique<SystemClock>();
    if (!m_connectivity)
        m_connectivity = std::make_unique<ManualConnectivity>();
    if (!m_incomingCallUi)
        m_incomingCallUi = std::make_unique<MemoryIncomingCallUi>();
    if (!m_pushMessaging)
        m_pushMessaging = std::make_unique<LocalPushMessaging>();
    if (!m_urlLauncher)
        m_urlLauncher = std::make_unique<RecordingUrlLauncher>();
    if (!m_fileDialogs)
        m_fileDialogs = std::make_unique<ScriptedFileDialogs>();
    if (!m_cameras)
        m_cameras = std::make_unique<ScriptedCameras>();
    if (!m_webRtc)
        m_webRtc = std::make_unique<MemoryWebRtcEngine>();
    if (!m_wakeLock)
        m_wakeLock = std::make_unique<MemoryWakeLock>();
    if (!m_backgroundExecution)
        m_backgroundExecution = std::make_unique<MemoryBackgroundExecution>();
    // The order matters from here on: drafts and the offline queue take the API client, and the
    // dead man's switch and both file caches take the temporary folder, so those come first.
    m_api = std::make_unique<ApiClient>(m_server, *m_preferences, *m_secureStore, *m_clock);
    m_socket = std::make_unique<SocketProvider>(
        m_server, *m_preferences, *m_secureStore, *m_clock, m_connectivity.get(), m_incomingCallUi.get());
    m_drafts = std::make_unique<DraftService>(*m_api, *m_preferences, *m_clock);
    m_tempFolder = std::make_unique<ClientTempFolder>();
    // Held as the services above the core are, and reached the same way.
    addService(new DeadManSwitchService(*m_preferences, *m_secureStore, *m_qelt, *m_tempFolder, *m_clock));
    addService(new AppLockState);
    // Desktops cannot verify their user; a test puts its own in its place.
    addService(new UnsupportedLocalUserVerification);
    m_offlineQueue
        = std::make_unique<OfflineQueueService>(*m_api, *m_messageStore, *m_secureStore, *m_preferences);
    m_locale = std::make_unique<LocaleProvider>();
    m_appSettings = std::make_unique<AppSettingsProvider>(*m_preferences);
    // The registry receives this context while it is still being built; the first frame, the
    // caches and the link previews are null at this point, so their accessors cannot be used yet.
    m_screens = std::make_unique<ScreenRegistry>(*this);
    m_firstFrame = std::make_unique<FirstFrame>(*m_clock);
    m_imageCache = std::make_unique<NetworkImageCache>(*m_tempFolder, *m_clock);
    m_fileCache = std::make_unique<FileCache>(*m_tempFolder, *m_clock);
    m_linkPreviews = std::make_unique<LinkPreviewService>(*m_clock);
    // Set last, so that current() does not return a context whose services are still missing.
    g_current = this;
}

AppContext::~AppContext()
{
    // Work still sleeping resumes while everything it may touch is there,
    // finds its owner gone and ends.
    m_clock->endSleeps();
    // Higher services may still use the core ones while they go.
    const QObjectList services = children();
    // Walks a copy, because each delete removes the child from the context's own list. Children
    // are listed in the order they were added, so going backwards releases the newest first. Left
    // to QObject's destructor, they would outlive every member they refer to.
    for (auto it = services.crbegin(); it != services.crend(); ++it)
        delete *it;
    // Users go before what they use: the caches before the temporary folder, the offline queue and
    // drafts before the API client. The members not reset here follow in reverse order of
    // declaration, the clock last.
    m_linkPreviews.reset();
    m_fileCache.reset();
    m_imageCache.reset();
    m_firstFrame.reset();
    m_screens.reset();
    m_appSettings.reset();
    m_locale.reset();
    m_offlineQueue.reset();
    m_drafts.reset();
    m_socket.reset();
    m_api.reset();
    // If context B was made after A, destroying B makes A current again. Destroying A while B is
    // current leaves the pointer at B.
    if (g_current == this)
        g_current = m_previous;
}

std::unique_ptr<AppContext> AppContext::createForDesktop(std::unique_ptr<FileDialogs> fileDialogs)
{
    PlatformServices platform;
    platform.fileDialogs = std::move(fileDialogs);
    auto connectivity
        = std::make_unique<DeferredConnectivity>([] { return std::make_unique<NetworkConnectivity>(); });
    // Taken before the move, which empties the owning pointer. It stays valid for the callback
    // below as long as the context, which then owns the object, lives.
    DeferredConnectivity *watcher = connectivity.get();
    platform.connectivity = std::move(connectivity);
    platform.urlLauncher = std::make_unique<DesktopUrlLauncher>();
    platform.cameras = std::make_unique<QtCameras>();
    platform.webRtc = std::make_unique<GstWebRtcEngine>();
    platform.wakeLock = std::make_unique<DBusWakeLock>();
    platform.backgroundExecution = std::make_unique<DBusBackgroundExecution>();
    auto context = std::make_unique<AppContext>(ServerConfig::fromEnvironment(),
        std::make_unique<SettingsPreferences>(SettingsPreferences::defaultFilePath()),
        std::make_unique<KeychainSecureStore>(), std::move(platform));
    context->firstFrame().after(context.get(), [watcher] { watcher->start(); });
    return context;
}

void AppContext::addService(QObject *service)
{
    // Parenting transfers ownership and makes the service visible to findService(), which searches
    // direct children alone. A service moved to another parent would no longer be found or
    // released here.
    service->setParent(this);
}

void AppContext::throwMissingService(const char *className)
{
    // The name comes from the type's meta-object, so a type without its own Q_OBJECT is reported
    // under its base class.
    throw std::logic_error(std::string("AppContext: no service ") + className);
}

AppContext *AppContext::current()
{
    return g_current;
}

Session AppContext::session() const
{
    return Session::read(*m_preferences);
}

void AppContext::startSocket()
{
    m_socket->start();
}
