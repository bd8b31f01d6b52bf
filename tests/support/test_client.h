#pragma once

#include "core/app/app_context.h"
#include "core/async/clock.h"
#include "core/net/api_client.h"
#include "core/net/socket_provider.h"
#include "core/session/session.h"
#include "core/store/message_store_service.h"
#include "core/store/offline_queue_service.h"
#include "db/qelt.h"
#include "media/media_services.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "platform/settings_preferences.h"
#include "security/e2ee_manager.h"
#include "security/group_e2ee_manager.h"
#include "security/security_services.h"
#include "server/test_server.h"
#include "support/run_task.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

// One headless client of the test server: its own context (preferences, key
// store, box "messages" in a folder of its own), the security services and a
// published key pair; the machine's clock unless the test hands in one. Tests
// that use it link velmora_security and the test server.
//
// A persistent client keeps its preferences in a file of its folder, so that
// restart() can run it again over what it left, as a new start of the program.
struct TestClient
{
    // With a clock, the context runs every timer and "now" on it.
    TestClient(TestServer &server, const QString &name, bool publishKey = true,
        std::unique_ptr<Clock> clock = nullptr, bool persistent = false)
    {
        user = server.createUser(name);
        boxKey = QeltEngine::generateKey();
        std::unique_ptr<Preferences> prefs;
        if (persistent)
            prefs = std::make_unique<SettingsPreferences>(preferencesPath());
        else
            prefs = std::make_unique<MemoryPreferences>();
        Session { user.id, std::nullopt, std::nullopt }.write(*prefs);
        auto secure = std::make_unique<MemorySecureStore>();
        secure->put(Session::kTokenKey, user.token);
        start(server, std::move(prefs), std::move(secure), std::move(clock));
        publicKey = runTask(e2ee().generateAndStoreKeyPair());
        if (publishKey)
            runTask(context->api().setPublicKey(QString::fromLatin1(publicKey.toBase64())));
    }

    // Ends `previous` (its box closes, its lock goes) and starts it again over
    // its folder, box key and key store entries, as a new run of the program.
    static std::unique_ptr<TestClient> restart(TestServer &server, std::unique_ptr<TestClient> previous)
    {
        std::unique_ptr<TestClient> next(new TestClient);
        next->user = previous->user;
        next->publicKey = previous->publicKey;
        next->boxKey = previous->boxKey;
        next->folder = previous->folder;
        auto secure = std::make_unique<MemorySecureStore>();
        for (const QString &key : previous->store->keys())
            secure->put(key, *previous->store->peek(key));
        previous.reset();
        next->start(server, std::make_unique<SettingsPreferences>(next->preferencesPath()), std::move(secure),
            nullptr);
        return next;
    }

    qint64 id() const { return user.id; }
    E2eeManager &e2ee() const { return e2eeManager(*context); }
    GroupE2eeManager &groups() const { return groupE2eeManager(*context); }
    MessageStoreService &messages() const { return context->messageStore(); }
    OfflineQueueService &queue() const { return context->offlineQueue(); }
    ApiClient &api() const { return context->api(); }
    // The test's first use of the channel starts it, as an open chat would.
    SocketProvider &socket() const
    {
        context->startSocket();
        return context->socket();
    }

    bool connect()
    {
        SocketProvider &s = socket();
        return QTest::qWaitFor([&s] { return s.state() == SocketConnectionState::connected; }, 5000);
    }

    // Sends a frame of its own over the channel and waits until the server
    // has it: frames go out in order, so whatever this client sent before
    // is at the server too.
    bool flushSocket(TestServer &server)
    {
        const int marker = ++m_markers;
        if (!runTask(socket().send(QJsonObject { { QStringLiteral("type"), QStringLiteral("test_marker") },
                { QStringLiteral("n"), marker } })))
            return false;
        return QTest::qWaitFor(
            [&] {
                for (const auto &[from, frame] : server.receivedFrames()) {
                    if (from == id() && frame.value(QLatin1String("type")) == QLatin1String("test_marker")
                        && frame.value(QLatin1String("n")).toInt() == marker)
                        return true;
                }
                return false;
            },
            10000);
    }

    std::optional<QByteArray> groupKey(qint64 groupId) const
    {
        return runTask(groups().loadGroupKey(groupId));
    }

    QString preferencesPath() const { return folder->filePath(QStringLiteral("Velmora/preferences.ini")); }

    TestServer::CreatedUser user;
    // The box and, for a persistent client, the preferences; shared with the
    // client that restart() makes.
    std::shared_ptr<QTemporaryDir> folder = std::make_shared<QTemporaryDir>();
    std::vector<std::uint8_t> boxKey;
    MemorySecureStore *store = nullptr;
    std::unique_ptr<AppContext> context;
    QByteArray publicKey;

private:
    TestClient() = default;

    int m_markers = 0;

    void start(TestServer &server, std::unique_ptr<Preferences> prefs,
        std::unique_ptr<MemorySecureStore> secure, std::unique_ptr<Clock> clock)
    {
        store = secure.get();
        PlatformServices platform;
        platform.clock = std::move(clock);
        context = std::make_unique<AppContext>(ServerConfig::forOrigin(server.origin()), std::move(prefs),
            std::move(secure), std::move(platform));
        context->qelt().init(folder->path().toStdString());
        context->qelt().openBox(MessageStoreService::kBoxName, BoxCipher(boxKey));
        // What the app installs beneath the chat, as it installs it.
        installSecurityServices(*context);
        installMediaServices(*context);
    }
};
