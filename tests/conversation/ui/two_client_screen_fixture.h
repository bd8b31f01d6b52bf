#pragma once

#include "conversation/chat_provider.h"
#include "server/test_server.h"
#include "support/fake_clock.h"
#include "support/screen_fixture.h"
#include "support/test_client.h"

#include <QCoreApplication>
#include <QEvent>
#include <QUrl>

#include <memory>

// Alice and bob, two signed-in clients of the local test server, beside the
// screen fixture's window; `chat` is a chat of alice's that a test opens,
// ended before the clients are. A test that sets aliceOnFakeClock before
// SetUp runs alice's timers and "now" on aliceClock.
class TwoClientScreenFixture : public ScreenFixture
{
protected:
    void SetUp() override
    {
        server.start();
        ScreenFixture::SetUp();
        std::unique_ptr<FakeClock> fake;
        if (aliceOnFakeClock) {
            fake = std::make_unique<FakeClock>();
            aliceClock = fake.get();
        }
        alice = std::make_unique<TestClient>(server, QStringLiteral("alice"), true, std::move(fake));
        bob = std::make_unique<TestClient>(server, QStringLiteral("bob"));
    }

    void TearDown() override
    {
        ScreenFixture::TearDown();
        // Pages popped late go before the contexts they use.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        chat.reset();
        bob.reset();
        alice.reset();
    }

    QUrl serverOrigin() const override { return server.origin(); }

    TestServer server;
    bool aliceOnFakeClock = false;
    FakeClock *aliceClock = nullptr;
    std::unique_ptr<TestClient> alice, bob;
    std::unique_ptr<ChatProvider> chat;
};
