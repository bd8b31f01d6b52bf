// The privacy page against the test server, with real clicks and keys.
#include "core/app/app_context.h"
#include "core/app/locale_provider.h"
#include "core/app/screen_registry.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/widgets/form_text_field.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/material_switch.h"
#include "platform/local_user_verification.h"
#include "profile/ui/blocked_users_screen.h"
#include "profile/ui/pin_dialog.h"
#include "profile/ui/privacy_settings_screen.h"
#include "profile/ui/privacy_settings_screen_view.h"
#include "server/test_server.h"
#include "support/log_capture.h"
#include "support/screen_fixture.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Tests the page from three sides at once: the widgets a person sees, the requests and profile on
// the test server, and the two local stores for the lock flag and the PIN. A test prepares the
// profile and stores, calls open(), and works through helpers that look up controls in the page
// opened last. Saving runs on after a click, so checks of the server's state first wait for the
// request and for saving() to fall. Platform verification is a scripted service, whose answer a
// test can change while the page is open.
class PrivacySettingsTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        // The server is started before the base set-up, so serverOrigin() has a running server
        // behind it.
        server.start();
        me = server.createUser(QStringLiteral("anna"));
        ScreenFixture::SetUp();
        secure->put(QStringLiteral("jwt_token"), me.token);
        prefs->setInt(QStringLiteral("myId"), me.id);
        delete &context->service<LocalUserVerification>();
        // The fixture keeps the pointer, so a test can set the answer and count the requests after
        // the context has been given the service.
        verification = new ScriptedLocalUserVerification;
        context->addService(verification);
    }

    void TearDown() override
    {
        // Pages taken off the stack go before the context they use.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ScreenFixture::TearDown();
    }

    QUrl serverOrigin() const override { return server.origin(); }
    // A live reference into the server's account, not a copy: writing to it before open() decides
    // what the page loads, and reading it later shows what was saved.
    QJsonObject &profile() { return server.accounts().find(me.id)->profile; }

    PrivacySettingsScreen *open()
    {
        // Replaces the field too, so control() searches the new page. Widgets looked up before
        // this call belong to the old one and should be looked up again.
        page = new PrivacySettingsScreen(*context);
        navigator()->pushAndRemoveAll(page, PageTransition::none());
        // Waits for the lock's switch as well as for the end of loading, so the controls are there
        // when the test goes on.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !page->view()->loading() && control("appLock"); }));
        return page;
    }
    template <typename T = QWidget> T *control(const char *name) const
    {
        // Null when no child has both this name and this type. Needs open() to have been called,
        // since it searches the current page.
        return page->findChild<T *>(QLatin1String(name));
    }
    void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([widget] { return widget->isVisible(); }));
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    bool checked(const char *name) const
    {
        // A switch that is missing reads as off.
        auto *toggle = control<MaterialSwitch>(name);
        return toggle && toggle->isChecked();
    }
    // Reads the data behind the entry, such as "nobody", which does not depend on the language of
    // the shown text.
    QString calls() const { return control<QComboBox>("allowCalls")->currentData().toString(); }
    void chooseCalls(int index)
    {
        auto *box = control<QComboBox>("allowCalls");
        box->setFocus();
        // One key press moves the choice by one entry without opening the list: index 1 goes down
        // from "everyone" to "nobody". The result depends on the entry chosen before.
        QTest::keyClick(box, index == 0 ? Qt::Key_Up : Qt::Key_Down);
    }
    PinDialog *pinDialog() const
    {
        for (QWidget *content : navigator()->overlays()) {
            if (auto *dialog = qobject_cast<PinDialog *>(content))
                return dialog;
        }
        return nullptr;
    }
    PinDialog *waitForPinDialog()
    {
        // EXPECT_ and not ASSERT_, because a fatal check cannot be used in a function that returns
        // a value. After a timeout the result is null.
        EXPECT_TRUE(QTest::qWaitFor([this] { return pinDialog() != nullptr; }));
        return pinDialog();
    }
    void typePin(PinDialog *dialog, const QString &text)
    {
        QLineEdit *editor = dialog->field()->editor();
        editor->setFocus();
        // Sends each character as the text of an unknown key, so letters and digits take the same
        // way in and the field has to do the filtering.
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    QString snack() const
    {
        QWidget *bar = navigator()->currentSnackBar();
        return bar ? bar->accessibleName() : QString();
    }
    QJsonObject lastPrivacyBody() const
    {
        QJsonObject body;
        for (const TestServer::RecordedRequest &request : server.requests()) {
            // Requests are walked in the order of the record and each match replaces the one
            // before, so the last body is left. Without a match the object is empty.
            if (request.path == "/update_privacy")
                body = QJsonDocument::fromJson(request.body).object();
        }
        return body;
    }

    TestServer server;
    TestServer::CreatedUser me;
    ScriptedLocalUserVerification *verification = nullptr;
    // Null until open() sets it; the helpers that read controls rely on it.
    PrivacySettingsScreen *page = nullptr;
};

TEST_F(PrivacySettingsTest, TheServerChoicesLoadWithTheirDefaultsAndWrongTypesKeepTheRestAtTheStart)
{
    struct Case
    {
        const char *name;
        QJsonObject profile;
        bool online, receipts;
        const char *calls;
        bool logged;
    };
    // Each row is a stored profile, then the expected online, receipts and calls values and
    // whether an error is logged. In the wrong type row, online is read as false, the text "no"
    // stops the reading, receipts keeps its default true, and calls stays "everyone" although
    // "nobody" is stored.
    const Case cases[] = {
        { "no privacy keys", {}, true, true, "everyone", false },
        { "contacts shows as everyone", { { "allow_calls", "contacts" } }, true, true, "everyone", false },
        { "all set",
            { { "show_online", false }, { "show_read_receipts", false }, { "allow_calls", "nobody" } }, false,
            false, "nobody", false },
        { "nulls count as absent",
            { { "show_online", QJsonValue::Null }, { "allow_calls", QJsonValue::Null } }, true, true,
            "everyone", false },
        { "a wrong type stops the reading",
            { { "show_online", false }, { "show_read_receipts", "no" }, { "allow_calls", "nobody" } }, false,
            true, "everyone", true },
        { "calls as a number", { { "allow_calls", 2 } }, true, true, "everyone", true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so an error logged in one does not count for the next.
        LogCapture log;
        profile() = c.profile;
        open();
        EXPECT_EQ(checked("showOnline"), c.online);
        EXPECT_EQ(checked("showReadReceipts"), c.receipts);
        EXPECT_EQ(calls(), QLatin1String(c.calls));
        EXPECT_EQ(log.contains("Ошибка загрузки настроек конфиденциальности: "), c.logged);
    }
}

TEST_F(PrivacySettingsTest, EachChangeSendsAllThreeChoicesAndContactsGoesAsEveryone)
{
    profile() = QJsonObject { { "allow_calls", "contacts" } };
    open();
    click(control("showReadReceipts"));
    // The request is counted when it reaches the server, while saving() falls once the page is
    // done with it; the next change waits for both.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return server.requestCount("/update_privacy") == 1 && !page->view()->saving(); }));
    // One switch was clicked, yet the body has all three keys: online comes from its default, as
    // the profile has no such key, and the stored "contacts" is sent as "everyone".
    EXPECT_EQ(lastPrivacyBody(),
        (QJsonObject {
            { "show_online", true }, { "show_read_receipts", false }, { "allow_calls", "everyone" } }));
    chooseCalls(1);
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return server.requestCount("/update_privacy") == 2 && !page->view()->saving(); }));
    EXPECT_EQ(profile().value("allow_calls"), "nobody");
    EXPECT_EQ(profile().value("show_read_receipts"), false);
}

TEST_F(PrivacySettingsTest, QuickChangesGoOneAtATimeAndTheServerEndsWithTheLastValues)
{
    open();
    // Holding the answers keeps the first save under way while the other two changes are made.
    server.hold(QStringLiteral("/update_privacy"));
    click(control("showOnline"));
    click(control("showReadReceipts"));
    chooseCalls(1);
    // Three changes but one held request: the later two wait for the first to be answered.
    ASSERT_TRUE(QTest::qWaitFor([this] { return server.heldCount() == 1; }));
    server.releaseHeld(0);
    // The hold is still on, so the follow-up request is caught as well and can be seen waiting.
    ASSERT_TRUE(QTest::qWaitFor([this] { return server.heldCount() == 1; }));
    server.clearControls();
    server.releaseHeld(0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !page->view()->saving(); }));
    // The first request came from the online switch; the second carried the receipts and calls
    // changes together.
    EXPECT_EQ(server.requestCount("/update_privacy"), 2) << "the two later changes went as one";
    EXPECT_EQ(profile().value("show_online"), false);
    EXPECT_EQ(profile().value("show_read_receipts"), false);
    EXPECT_EQ(profile().value("allow_calls"), "nobody");
}

TEST_F(PrivacySettingsTest, ARefusalShowsTheServersErrorAndPutsTheChoiceBack)
{
    open();
    server.answerWithJson(
        QStringLiteral("/update_privacy"), 400, QJsonObject { { "error", "Нельзя сейчас" } }, 1);
    click(control("showOnline"));
    // Checked without a wait, before the refusal can be handled; the old value returns further
    // down.
    EXPECT_FALSE(checked("showOnline")) << "the switch shows the change at once";
    ASSERT_TRUE(QTest::qWaitFor([this] { return snack() == "Нельзя сейчас"; }));
    ASSERT_TRUE(QTest::qWaitFor([this] { return checked("showOnline"); }));
    // Tests for the key itself: the refused change must leave no trace in the profile, not even
    // the default value.
    EXPECT_FALSE(profile().contains("show_online"));

    server.answerWithJson(QStringLiteral("/toggle_anonymous"), 500, QJsonObject { { "error", "Сбой" } }, 1);
    click(control("anonymous"));
    // This choice is also kept in the preferences, which are written before the server answers and
    // so have to be put back after the failure.
    EXPECT_EQ(prefs->getBool("is_anonymous"), true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !checked("anonymous") && !page->view()->saving(); }));
    EXPECT_EQ(prefs->getBool("is_anonymous"), false);

    // The prepared failure was for one request, so the same click now reaches the real handler and
    // the choice stays.
    click(control("anonymous"));
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return !page->view()->saving() && profile().value("is_anonymous") == true; }));
    EXPECT_TRUE(checked("anonymous"));
    EXPECT_EQ(prefs->getBool("is_anonymous"), true);
}

TEST_F(PrivacySettingsTest, SwitchingTheLockOnTakesExactlyFourDigitsAndCancelStoresNothing)
{
    open();
    click(control("appLock"));
    PinDialog *dialog = waitForPinDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->field()->editor()->echoMode(), QLineEdit::Password);
    typePin(dialog, QStringLiteral("123"));
    click(dialog->actionButton());
    // Gives a closing dialog the chance to do so before the check that it is still the same one.
    QCoreApplication::processEvents();
    EXPECT_EQ(pinDialog(), dialog) << "three digits: nothing happens";
    dialog->field()->editor()->clear();
    // The letter is dropped and "124" is left, which is again one digit short, so the button has
    // no effect this time either.
    typePin(dialog, QStringLiteral("12a4"));
    EXPECT_EQ(dialog->field()->text(), "124") << "only digits go in";
    click(dialog->actionButton());
    QCoreApplication::processEvents();
    EXPECT_EQ(pinDialog(), dialog);
    click(dialog->findChild<QWidget *>(QStringLiteral("cancelButton")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return pinDialog() == nullptr; }));
    // The click had moved the switch, so cancelling has to bring it back as well as store nothing.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !checked("appLock"); }));
    EXPECT_FALSE(page->view()->isAppLocked());
    EXPECT_FALSE(secure->peek("app_pin"));
    EXPECT_FALSE(prefs->getBool("is_app_locked"));

    click(control("appLock"));
    dialog = waitForPinDialog();
    typePin(dialog, QStringLiteral("4821"));
    // The Return key in the field confirms just as the button does.
    QTest::keyClick(dialog->field()->editor(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return pinDialog() == nullptr && page->view()->isAppLocked(); }));
    EXPECT_TRUE(checked("appLock"));
    EXPECT_EQ(secure->peek("app_pin"), "4821");
    EXPECT_EQ(prefs->getBool("is_app_locked"), true);
}

TEST_F(PrivacySettingsTest, SwitchingTheLockOffAsksThePinOrThePlatform)
{
    // The flag and the PIN are stored before open(), so the page starts out locked.
    prefs->setBool("is_app_locked", true);
    secure->put("app_pin", "4821");
    open();
    ASSERT_TRUE(checked("appLock"));

    // No platform verification: the PIN; a wrong one keeps the dialog open.
    click(control("appLock"));
    PinDialog *dialog = waitForPinDialog();
    ASSERT_NE(dialog, nullptr);
    typePin(dialog, QStringLiteral("1111"));
    click(dialog->actionButton());
    ASSERT_TRUE(QTest::qWaitFor([this] { return snack() == context->locale().translate("wrong_pin"); }));
    EXPECT_EQ(pinDialog(), dialog);
    // The wrong digits are still in the field after the refusal and have to go before the right
    // ones are typed.
    dialog->field()->editor()->clear();
    typePin(dialog, QStringLiteral("4821"));
    click(dialog->actionButton());
    ASSERT_TRUE(QTest::qWaitFor([this] { return pinDialog() == nullptr && !page->view()->isAppLocked(); }));
    EXPECT_FALSE(checked("appLock"));
    // Switching off removes the PIN along with the flag, so a later lock starts with a new one.
    EXPECT_FALSE(secure->peek("app_pin"));
    EXPECT_EQ(prefs->getBool("is_app_locked"), false);

    // A computer that verifies its user asks the platform, never the PIN.
    prefs->setBool("is_app_locked", true);
    // A PIN is stored here too, to show that the platform is asked even when there is one to
    // compare with.
    secure->put("app_pin", "4821");
    verification->supported = true;
    verification->answer = ScriptedLocalUserVerification::Answer::refuse;
    open();
    click(control("appLock"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return verification->requests == 1; }));
    // The refusal comes back after the click, so the switch needs a wait to return to on.
    ASSERT_TRUE(QTest::qWaitFor([this] { return checked("appLock"); }));
    EXPECT_EQ(pinDialog(), nullptr);
    EXPECT_EQ(secure->peek("app_pin"), "4821") << "a refusal leaves the lock and the PIN";
    EXPECT_EQ(verification->lastReason, context->locale().translate("unlock"));
    // The page stays open and the script alone changes, so a refused request can be followed by an
    // accepted one.
    verification->answer = ScriptedLocalUserVerification::Answer::accept;
    click(control("appLock"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !page->view()->isAppLocked() && !checked("appLock"); }));
    EXPECT_FALSE(secure->peek("app_pin"));

    // Neither a PIN nor verification: off at once.
    verification->supported = false;
    // The accepted request above has removed the PIN, so setting the flag alone gives a lock with
    // nothing to ask for.
    prefs->setBool("is_app_locked", true);
    open();
    click(control("appLock"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return prefs->getBool("is_app_locked") == false; }));
    EXPECT_EQ(pinDialog(), nullptr);
}

TEST_F(PrivacySettingsTest, TheBlockedContactsTileOpensTheBlockedList)
{
    open();
    click(control("blockedUsers"));
    // The push follows the click at some later moment, so the top page is looked at until it is
    // the blocked list.
    EXPECT_TRUE(QTest::qWaitFor([this] { return qobject_cast<BlockedUsersScreen *>(navigator()->top()); }));
}

} // namespace
