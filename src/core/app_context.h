#pragma once

#include "server_config.h"

#include <QObject>

#include <memory>

class Preferences;
class SecureStore;

// Owns the process-wide services. One context exists while the client runs;
// each test builds its own with a test server address and in-memory platform
// backends. Code without a context at hand reaches it through current().
class AppContext : public QObject
{
    Q_OBJECT
public:
    AppContext(ServerConfig server, std::unique_ptr<Preferences> preferences,
               std::unique_ptr<SecureStore> secureStore, QObject *parent = nullptr);
    ~AppContext() override;

    // The context that was made last and still lives; nullptr when none.
    static AppContext *current();

    const ServerConfig &server() const { return m_server; }
    Preferences &preferences() const { return *m_preferences; }
    SecureStore &secureStore() const { return *m_secureStore; }

private:
    ServerConfig m_server;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<SecureStore> m_secureStore;
    AppContext *m_previous = nullptr;
};
