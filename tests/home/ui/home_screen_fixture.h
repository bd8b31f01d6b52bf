#pragma once

#include "core/app/app_context.h"
#include "core/app/screen_registry.h"
#include "core/session/session.h"
#include "core/ui/navigation/core_screens.h"
#include "home/ui/home_screens.h"
#include "server/test_server.h"
#include "support/screen_fixture.h"

#include <QTest>
#include <QWidget>

// The home's screens offscreen against the local test server: signed in as
// "anna", with "bob" to talk to, the core and home screens registered and a
// narrow window; finding and clicking visible widgets by name.
class HomeScreenFixture : public ScreenFixture
{
protected:
    void SetUp() override
    {
        server.start();
        me = server.createUser(QStringLiteral("anna"));
        bob = server.createUser(QStringLiteral("bob"));
        ScreenFixture::SetUp();
        secure->put(Session::kTokenKey, me.token);
        Session { me.id, std::nullopt, std::nullopt }.write(*prefs);
        registerCoreScreens(context->screens());
        registerHomeScreens(context->screens());
        window->resize(420, 800);
    }

    QUrl serverOrigin() const override { return server.origin(); }

    // The visible child of that name, once one shows (widgets added to a
    // shown layout show on the next pass of the event loop); nullptr when
    // none shows within a moment.
    template <typename T = QWidget> T *child(QWidget *parent, const QString &name, int waitMs = 1000) const
    {
        T *found = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                for (T *candidate : parent->findChildren<T *>(name)) {
                    if (candidate->isVisible())
                        found = candidate;
                }
                return found != nullptr;
            },
            waitMs);
        return shown ? found : nullptr;
    }

    // No visible child of that name, after the event loop had its pass (and
    // widgets that were let go are gone).
    bool absent(QWidget *parent, const QString &name) const
    {
        waitForPosted();
        return child(parent, name, 50) == nullptr;
    }

    void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([widget] { return widget->isVisible(); }));
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    TestServer server;
    TestServer::CreatedUser me;
    TestServer::CreatedUser bob;
};
