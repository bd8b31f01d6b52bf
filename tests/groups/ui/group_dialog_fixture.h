#pragma once

#include "core/app/app_context.h"
#include "core/app/screen_registry.h"
#include "core/session/session.h"
#include "groups/ui/dialog_input.h"
#include "groups/ui/groups_screens.h"
#include "server/test_server.h"
#include "support/screen_fixture.h"

#include <QUrl>

// Alice signed in at a window of the local test server, which knows Bob
// too, with the groups' screens registered.
class GroupDialogFixture : public ScreenFixture
{
protected:
    void SetUp() override
    {
        server.start();
        alice = server.createUser(QStringLiteral("alice"));
        bob = server.createUser(QStringLiteral("bob"));
        ScreenFixture::SetUp();
        secure->put(Session::kTokenKey, alice.token);
        Session { alice.id, std::nullopt, std::nullopt }.write(*prefs);
        registerGroupsScreens(context->screens());
    }

    void TearDown() override
    {
        closeOverlays();
        ScreenFixture::TearDown();
    }

    // Closes what is open on the window (a dialog left open would keep its
    // opener waiting for good) and opens a new one.
    void freshWindow()
    {
        closeOverlays();
        openWindow();
    }

    void closeOverlays()
    {
        if (window)
            dialog_input::closeOverlays(navigator());
    }

    QUrl serverOrigin() const override { return server.origin(); }

    TestServer server;
    TestServer::CreatedUser alice;
    TestServer::CreatedUser bob;
};
