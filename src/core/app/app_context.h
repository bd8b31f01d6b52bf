#pragma once

#include "core/net/server_config.h"

#include <QObject>

#include <memory>

class ApiClient;
class Connectivity;
class IncomingCallUi;
class MessageStoreService;
class Preferences;
class PushMessaging;
class QeltEngine;
class SecureStore;
class SocketProvider;
class UrlLauncher;

// Platform services beyond the two stores. Any left empty gets the stand-in:
// a connectivity that reports "online" and never changes, the in-memory
// incoming-call screen, push messaging without a token, and a URL launcher
// that only records what it is asked to open.
struct PlatformServices
{
    std::unique_ptr<Connectivity> connectivity;
    std::unique_ptr<IncomingCallUi> incomingCallUi;
    std::unique_ptr<PushMessaging> pushMessaging;
    std::unique_ptr<UrlLauncher> urlLauncher;

    // Out of line, so that users need not see the complete service types.
    PlatformServices();
    PlatformServices(PlatformServices &&) noexcept;
    PlatformServices &operator=(PlatformServices &&) noexcept;
    ~PlatformServices();
};

// Owns the process-wide services. One context exists while the client runs;
// each test builds its own with a test server address and in-memory platform
// backends. Code without a context at hand reaches it through current().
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
    // the machine's connectivity.
    static std::unique_ptr<AppContext> createForDesktop();

    // The context that was made last and still lives; nullptr when none.
    static AppContext *current();

    const ServerConfig &server() const { return m_server; }
    Preferences &preferences() const { return *m_preferences; }
    SecureStore &secureStore() const { return *m_secureStore; }
    Connectivity &connectivity() const { return *m_connectivity; }
    IncomingCallUi &incomingCallUi() const { return *m_incomingCallUi; }
    PushMessaging &pushMessaging() const { return *m_pushMessaging; }
    UrlLauncher &urlLauncher() const { return *m_urlLauncher; }

    ApiClient &api() const { return *m_api; }
    // The box engine of this context (no home folder until start-up sets
    // the Documents folder) and the message store over its box "messages".
    QeltEngine &qelt() const { return *m_qelt; }
    MessageStoreService &messageStore() const { return *m_messageStore; }
    // Made on first use: it connects as soon as it exists when a user is
    // signed in.
    SocketProvider &socket();
    bool hasSocket() const { return m_socket != nullptr; }

    // Services of the subsystems above the core (the end-to-end layer, the
    // message store …) live as children of the context and are found by type.
    // They are released before the core services, newest first.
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

Q_SIGNALS:
    // The socket was made (by its first use); services that act on its
    // connects hook in here.
    void socketCreated(SocketProvider *socket);

private:
    [[noreturn]] static void throwMissingService(const char *className);

    ServerConfig m_server;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<SecureStore> m_secureStore;
    std::unique_ptr<Connectivity> m_connectivity;
    std::unique_ptr<IncomingCallUi> m_incomingCallUi;
    std::unique_ptr<PushMessaging> m_pushMessaging;
    std::unique_ptr<QeltEngine> m_qelt;
    std::unique_ptr<MessageStoreService> m_messageStore;
    std::unique_ptr<UrlLauncher> m_urlLauncher;
    // Declared after what they use, so they go first.
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<SocketProvider> m_socket;
    AppContext *m_previous = nullptr;
};
