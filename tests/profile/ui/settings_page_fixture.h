/*
 * Gives a test a signed-in settings page backed by a local server that holds the account. SetUp
 * starts the server, creates the account and stores its token, id and name in the context's
 * stores; openPage then pushes a page and keeps it in settings, under which find, click and type
 * search. A test changes the server's copy with setProfile before it opens the page, and reads it
 * back with profile. The settings member is a plain pointer, so once another page has replaced
 * this one it must be set anew or to null before find is called.
 */
#pragma once

#include "core/app/app_context.h"
#include "core/app/locale_provider.h"
#include "core/store/message_store_service.h"
#include "core/ui/navigation/core_screens.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/snack_bar.h"
#include "core/ui/widgets/form_text_field.h"
#include "db/box_cipher.h"
#include "db/qelt_engine.h"
#include "profile/ui/page_driver.h"
#include "profile/ui/profile_screens.h"
#include "profile/ui/settings_screen.h"
#include "profile/ui/settings_screen_view.h"
#include "security/security_services.h"
#include "security/ui/security_screens.h"
#include "server/test_server.h"
#include "support/screen_fixture.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// The settings page pushed alone on a window, signed in against the local
// test server.
class SettingsPageFixture : public ScreenFixture
{
protected:
    void SetUp() override
    {
        // The server runs before the base SetUp, because serverOrigin takes its answer from it.
        server.start();
        me = server.createUser(QStringLiteral("anna"));
        ScreenFixture::SetUp();
        installSecurityServices(*context);
        registerCoreScreens(context->screens());
        registerSecurityScreens(context->screens());
        registerProfileScreens(context->screens());
        context->qelt().init(folder.path().toStdString());
        context->qelt().openBox(MessageStoreService::kBoxName, BoxCipher(std::vector<std::uint8_t>(32, 7)));
        // These stores come from the base fixture, so they can be filled only after its SetUp.
        secure->put(QStringLiteral("jwt_token"), me.token);
        prefs->setInt(QStringLiteral("myId"), me.id);
        prefs->setString(QStringLiteral("myName"), QStringLiteral("Анна"));
    }

    QUrl serverOrigin() const override { return server.origin(); }

    // Pushes a new page and waits until its profile has loaded.
    SettingsScreen *openPage()
    {
        settings = new SettingsScreen(*context, me.id, QStringLiteral("Анна"), [] {});
        navigator()->pushAndRemoveAll(settings, PageTransition::none());
        // A timeout is recorded as a failure, but the page is returned anyway and the test goes
        // on.
        EXPECT_TRUE(waitUntil([this] { return !settings->view()->isLoading() && find("logout"); }));
        return settings;
    }

    // The window sized so that the page gets exactly `width`.
    void resizePageTo(int width)
    {
        // Adds whatever the window has beyond the page: with a window of 1000 and a page of 980,
        // asking for 850 makes the window 870.
        window->resize(width + window->width() - settings->width(), 900);
        ASSERT_TRUE(waitUntil([&] { return settings->width() == width; })) << settings->width();
        // Crossing the wide width rebuilds the page on a later turn of the
        // event loop, and its scroll area lays the new column out on another.
        ASSERT_TRUE(waitForPosted());
        ASSERT_TRUE(waitUntil([&] {
            QWidget *column = find("settingsColumn");
            return column && column->isVisible() && column->width() > 0 && find("logout");
        }));
        ASSERT_TRUE(waitForPosted());
    }

    template <class T = QWidget> T *find(const char *name) const
    {
        return settings ? settings->findChild<T *>(QLatin1String(name)) : nullptr;
    }

    void click(QWidget *widget)
    {
        clickWhenShown([widget] { return widget; }, "widget");
    }
    void click(const char *name)
    {
        clickWhenShown([this, name] { return find(name); }, name);
    }
    // The leading :: is needed, since this member hides the free function of the same name.
    QWidget *overlayPart(const char *name) const { return ::overlayPart(navigator(), name); }
    void clickOverlay(const char *name)
    {
        clickWhenShown([this, name] { return overlayPart(name); }, name);
    }
    // Sets the selection directly, without a click. An empty text just leaves the field cleared.
    void type(const char *field, const QString &text)
    {
        auto *f = find<FormTextField>(field);
        ASSERT_NE(f, nullptr) << field;
        f->editor()->selectAll();
        QTest::keyClick(f->editor(), Qt::Key_Delete);
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, f->editor(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    QString snack() const { return snackText(navigator()); }
    // The page's short toast (the navigator's snack bars are another thing).
    SnackBar *toast() const { return window->findChild<SnackBar *>(QStringLiteral("settingsToast")); }
    QString toastText() const { return toast() ? toast()->text() : QString(); }
    QString t(const char *key) const { return context->locale().translate(QLatin1String(key)); }
    // Returns a copy, so changes go through setProfile. Both follow the found account without a
    // check and need it to exist on the server.
    QJsonObject profile() { return server.accounts().find(me.id)->profile; }
    void setProfile(const char *key, const QJsonValue &value)
    {
        server.accounts().find(me.id)->profile.insert(QLatin1String(key), value);
    }

    TestServer server;
    TestServer::CreatedUser me;
    QTemporaryDir folder;
    SettingsScreen *settings = nullptr;
};

