// The settings page against the local test server, offscreen with real
// clicks and typing: layout, the profile card, developer mode, the language,
// the personal data, the pictures, signing out and deleting the account.
#include "core/app/app_context.h"
#include "core/app/app_version.h"
#include "core/app/core_routes.h"
#include "core/app/locale_provider.h"
#include "core/app/screen_registry.h"
#include "core/net/api_client.h"
#include "core/net/socket_connection_state.h"
#include "core/net/socket_provider.h"
#include "core/store/chat_message.h"
#include "core/store/message_store_service.h"
#include "core/ui/navigation/core_screens.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/placeholder_screen.h"
#include "core/ui/navigation/snack_bar.h"
#include "core/ui/theme/color_scheme.h"
#include "core/ui/widgets/form_text_field.h"
#include "db/box_cipher.h"
#include "db/qelt_engine.h"
#include "platform/file_dialogs.h"
#include "profile/ui/page_driver.h"
#include "profile/ui/profile_picture.h"
#include "profile/ui/profile_screens.h"
#include "profile/ui/settings_page_fixture.h"
#include "profile/ui/settings_screen.h"
#include "profile/ui/settings_screen_view.h"
#include "security/e2ee_manager.h"
#include "security/security_services.h"
#include "security/ui/login_screen.h"
#include "security/ui/security_screens.h"
#include "server/test_server.h"
#include "support/default_theme.h"
#include "support/screen_fixture.h"
#include "support/server_round_trip.h"
#include "support/temp_file.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Adds nothing to the fixture; it gives the tests below their suite name.
class SettingsPageTest : public SettingsPageFixture
{
};

// resolveImage is static, so a plain TEST is enough, with no server, window or page.
TEST(SettingsImageResolverTest, RelativeAddressesGoUnderTheRestBaseAndBrokenOnesShowNothing)
{
    const QString base = QStringLiteral("http://127.0.0.1:9/api");
    struct Case
    {
        QString address;
        std::optional<QString> expected;
    };
    // With or without a leading slash, uploads/a.png joins the base with a single slash. A full
    // address is kept as it is, while an empty one and a host with an unclosed bracket give no
    // address.
    const Case cases[] = {
        { "uploads/a.png", QString("http://127.0.0.1:9/api/uploads/a.png") },
        { "/uploads/a.png", QString("http://127.0.0.1:9/api/uploads/a.png") },
        { "https://h/x.png", QString("https://h/x.png") },
        { "", std::nullopt },
        { "http://[bad", std::nullopt },
    };
    for (const Case &c : cases) {
        const std::optional<QUrl> url = SettingsScreen::resolveImage(base, c.address);
        // Has to be an ASSERT: the comparison below follows both optionals, which is allowed only
        // when they agree on holding a value.
        ASSERT_EQ(url.has_value(), c.expected.has_value()) << c.address.toStdString();
        if (url) {
            EXPECT_EQ(url->toString(), *c.expected);
        }
    }
    // A base that already ends in a slash doesn't get a second one.
    EXPECT_EQ(SettingsScreen::resolveImage(base + "/", "a.png")->toString(), QString("http://127.0.0.1:9/api/a.png"));
}

TEST_F(SettingsPageTest, AboveEightHundredFiftyTheCardsStandInTwoColumnsAtMostNineHundredSixtyWide)
{
    struct Case
    {
        int width;
        bool twoColumns;
    };
    // The limit is strict: 851 gives two columns, 850 still one. The 1400 case is there for the
    // cap, as it leaves the column room to outgrow kMaxWidth.
    for (const Case c : { Case { 851, true }, Case { 850, false }, Case { 1400, true } }) {
        openPage();
        resizePageTo(c.width);
        QWidget *personal = nullptr;
        QWidget *security = nullptr;
        // The cards are looked up again on every try, because crossing the limit rebuilds the page
        // and replaces them. Both positions are mapped to the page, so they compare even if the
        // cards have different parents. Side by side means that the security card starts further
        // right; otherwise it must stand lower.
        ASSERT_TRUE(waitUntil([&] {
            personal = find("personalDataCard");
            security = find("securityCard");
            return personal && security && personal->isVisible()
                && (security->mapTo(settings, QPoint()).x() > personal->mapTo(settings, QPoint()).x()) == c.twoColumns;
        })) << c.width;
        const int columnWidth = find("settingsColumn")->width();
        if (c.twoColumns)
            EXPECT_LE(columnWidth, SettingsLayout::kMaxWidth) << c.width;
        else
            EXPECT_GT(security->mapTo(settings, QPoint()).y(), personal->mapTo(settings, QPoint()).y());
        EXPECT_EQ(find("banner")->height(), c.twoColumns ? 200 : 160);
    }
}

TEST_F(SettingsPageTest, TheHandleLineAndTheInviteLinkFollowTheStoredHandle)
{
    // The profile is changed before the page opens, since the page reads it while loading.
    setProfile("handle", QString());
    openPage();
    EXPECT_EQ(find("handleLabel"), nullptr);
    EXPECT_EQ(find<QLabel>("inviteLink")->text(), t("set_handle_first"));
    EXPECT_TRUE(find<QLabel>("inviteLink")->font().italic());
    // With no handle there is no link, so nothing may offer to copy one.
    EXPECT_EQ(find("copyInviteLink"), nullptr);

    // Stored with its at sign on purpose: the label must show @anna and not @@anna, and the link
    // must end in /user/anna without the sign.
    setProfile("handle", QStringLiteral("@anna"));
    openPage();
    EXPECT_EQ(find<QLabel>("handleLabel")->text(), QString("@anna"));
    EXPECT_EQ(find<FormTextField>("handleField")->text(), QString("@anna"));
    click("copyInviteLink");
    const QString link = QGuiApplication::clipboard()->text();
    EXPECT_EQ(link, server.origin().toString() + "/user/anna");
    EXPECT_TRUE(waitUntil([&] { return snack() == t("link_copied"); }));
}

TEST_F(SettingsPageTest, DeveloperModeShowsItsPanelAtOnceAndIsRememberedAcrossOpenings)
{
    openPage();
    EXPECT_EQ(find("developerPanel"), nullptr);
    click("developerMode");
    ASSERT_TRUE(waitUntil([&] { return find("developerPanel") != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return toastText() == QString("Панель разработчика разблокирована!"); }));
    EXPECT_EQ(toast()->background(), QColor(0x2E, 0x7D, 0x32));
    // Compared as an optional, so a missing key fails too. The check for false at the end likewise
    // shows that the value was written and not just removed.
    EXPECT_EQ(prefs->getBool("is_developer"), std::optional<bool>(true));
    EXPECT_TRUE(screenshot(QStringLiteral("settings_developer_ru.png")));

    click("developerPanel");
    ASSERT_TRUE(waitUntil([&] {
        // The route lands on a PlaceholderScreen here, and its screenName tells which route the
        // panel asked for.
        auto *page = qobject_cast<PlaceholderScreen *>(navigator()->top());
        return page && page->screenName() == QString(MyBotsRoute::name);
    }));

    // A new page has to find the mode in the preferences, as nothing else carries it over from the
    // first one.
    openPage();
    EXPECT_NE(find("developerPanel"), nullptr);
    click("developerMode");
    ASSERT_TRUE(waitUntil([&] { return find("developerPanel") == nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return toastText() == QString("Панель разработчика скрыта"); }));
    EXPECT_EQ(toast()->background(), QColor(0x60, 0x7D, 0x8B));
    EXPECT_EQ(prefs->getBool("is_developer"), std::optional<bool>(false));
}

TEST_F(SettingsPageTest, EnglishFromTheSheetRewritesThePageAtOnceAndIsNotKept)
{
    openPage();
    click("select_language");
    clickOverlay("languageRow_en");
    // The button is looked up by name on each try and may be missing for a moment while the page
    // is rewritten.
    ASSERT_TRUE(waitUntil([&] {
        auto *logout = find<QAbstractButton>("logout");
        return logout && logout->text() == QString("Log out");
    }));
    EXPECT_TRUE(waitUntil([&] { return navigator()->overlays().isEmpty(); }));
    // A new start begins in Russian again: the choice left nothing behind.
    for (const QString &key : prefs->keys())
        EXPECT_FALSE(key.contains("lang", Qt::CaseInsensitive)) << key.toStdString();
    // A second provider built from nothing stands in for a restarted program: it must not pick up
    // the English chosen above.
    LocaleProvider restarted;
    EXPECT_EQ(restarted.language(), QString("ru"));
    context->locale().setLanguage(QStringLiteral("ru"));
}

TEST_F(SettingsPageTest, TheVersionLineShowsTheBuildsVersionOrTheFixedOneWithoutIt)
{
    openPage();
    // No application version is set at this point, so the page falls back on its fixed text.
    EXPECT_EQ(find<QLabel>("versionText")->text(), QString("Velmora v1.5.0 (22)"));

    applyBuiltInVersion();
    openPage();
    EXPECT_EQ(find<QLabel>("versionText")->text(), QString("Velmora v1.5.1 (23)"));
    // The application version belongs to the whole process. Left set, it would change the version
    // line for tests that run later.
    QCoreApplication::setApplicationVersion(QString());
}

TEST_F(SettingsPageTest, SavingSendsTheFourTextsAsTypedWithTheHandlesAtSignsRemoved)
{
    openPage();
    type("nameField", QStringLiteral("Анна Ковалёва"));
    type("handleField", QStringLiteral("@nova"));
    type("bioField", QStringLiteral("Пишу код"));
    type("statusField", QString());
    click("save_changes");
    // This snack marks a save the server accepted, so its copy of the profile can be read from
    // here on.
    ASSERT_TRUE(waitUntil([&] { return snack() == t("profile_saved"); }));
    EXPECT_EQ(profile().value("username").toString(), QString("Анна Ковалёва"));
    EXPECT_EQ(profile().value("handle").toString(), QString("nova"));
    EXPECT_EQ(profile().value("bio").toString(), QString("Пишу код"));
    EXPECT_EQ(profile().value("status_text").toString(), QString());
    // The big name is the one the home screen gave.
    EXPECT_EQ(find<QLabel>("myNameLabel")->text(), QString("Анна"));

    // A refusal shows the server's own text.
    server.answerWithJson("/update_profile", 400, QJsonObject { { "error", "taken" } }, 1);
    // The fields still hold the texts just saved, so this is the same request again, and the
    // scripted 400 alone makes the difference.
    click("save_changes");
    EXPECT_TRUE(waitUntil([&] { return snack() == QString("taken"); }, 20000)) << snack().toStdString();
}

TEST_F(SettingsPageTest, AfterAFailedLoadSavingSendsNothingAndSaysError)
{
    // The last argument limits the scripted 500 to one request: the page's own load fails, and
    // what follows would get real answers.
    server.answerWith(QStringLiteral("/profile/%1").arg(me.id), 500, "{}", 1);
    openPage();
    EXPECT_EQ(find<FormTextField>("nameField")->text(), QString());
    // The fields are empty after the failed load, so a save sent now would overwrite the account
    // with blanks.
    click("save_changes");
    ASSERT_TRUE(waitUntil([&] { return snack() == t("error"); }));
    // A count of zero means little straight after the click. The round trip gives a wrongly sent
    // save time to reach the server first.
    ASSERT_TRUE(serverRoundTrip(server.origin()));
    EXPECT_EQ(server.requestCount("/update_profile"), 0);
    EXPECT_EQ(profile().value("handle").toString(), QString("anna"));
}

TEST_F(SettingsPageTest, TheImageSheetOffersDeleteOnlyForAPictureAndACancelledPickChangesNothing)
{
    openPage();
    click("avatar");
    // Waiting for this entry proves that the sheet is open; before that, a missing delete entry
    // would show nothing.
    ASSERT_TRUE(waitUntil([&] { return overlayPart("choose_gallery") != nullptr; }));
    EXPECT_EQ(overlayPart("delete"), nullptr);
    EXPECT_TRUE(screenshot(QStringLiteral("settings_image_sheet_ru.png")));
    fileDialogs->answerCancel();
    clickOverlay("choose_gallery");
    // No pending answers means that the dialog was really asked and took the cancel, not merely
    // that the sheet closed.
    ASSERT_TRUE(waitUntil([&] { return fileDialogs->pendingAnswers() == 0 && navigator()->overlays().isEmpty(); }));
    // Lets queued work run, so that an upload or a loading mark started by the cancelled pick
    // would show up in the checks below.
    ASSERT_TRUE(waitForPosted());
    EXPECT_FALSE(settings->view()->isLoading());
    EXPECT_EQ(find("settingsLoading"), nullptr);
    EXPECT_EQ(server.requestCount("/update_avatar"), 0);
    EXPECT_EQ(fileDialogs->requests().size(), 1);
}

TEST_F(SettingsPageTest, APickedAvatarIsUploadedAndShownAndARefusedDeletionKeepsIt)
{
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString path = folder.filePath("me.png");
    ASSERT_TRUE(picture.save(path));
    openPage();
    fileDialogs->answer(path);
    click("avatar");
    clickOverlay("choose_gallery");
    // The address alone is not enough: the page must also have stopped loading before the avatar
    // is clicked again.
    ASSERT_TRUE(waitUntil([&] { return !settings->view()->avatarUrl().isEmpty() && !settings->view()->isLoading(); }));
    const QString address = settings->view()->avatarUrl();
    EXPECT_TRUE(address.startsWith(server.origin().toString() + "/api/uploads/")) << address.toStdString();
    EXPECT_TRUE(waitUntil([&] { return find<ProfilePicture>("avatar") && find<ProfilePicture>("avatar")->hasPicture(); }));

    // One refusal only. The first deletion gets this 500 and never touches the stored profile; the
    // second one below reaches the server's real handling.
    server.answerWithJson("/delete_avatar", 500, QJsonObject { { "error", "busy" } }, 1);
    click("avatar");
    clickOverlay("delete");
    ASSERT_TRUE(waitUntil([&] { return snack() == t("delete_error"); }));
    // A refused deletion must leave the page with the very address it had, and the server with its
    // picture.
    EXPECT_EQ(settings->view()->avatarUrl(), address);
    EXPECT_FALSE(profile().value("avatar_url").isNull());

    click("avatar");
    clickOverlay("delete");
    ASSERT_TRUE(waitUntil([&] { return settings->view()->avatarUrl().isEmpty(); }));
    EXPECT_TRUE(profile().value("avatar_url").isNull());
}

TEST_F(SettingsPageTest, SigningOutEmptiesThisDeviceKeepsTheKeyStoreAndClosesTheSocket)
{
    secure->put(QString::fromLatin1(E2eeManager::kPrivateKeyEntry), QStringLiteral("a2V5"));
    // Sent by me to 6, so it belongs to the conversation with 6, which is loaded after the
    // sign-out to show that it is gone.
    context->messageStore().save(ChatMessage(
        QJsonObject { { "id", 11 }, { "sender_id", me.id }, { "receiver_id", 6 }, { "message", "hi" } }));
    context->startSocket();
    // The socket has to be counted as open first; otherwise the zero expected after the sign-out
    // could be true from the start.
    ASSERT_TRUE(waitUntil([&] { return server.socketCount(me.id) == 1; }));
    openPage();
    click("logout");
    ASSERT_TRUE(waitUntil([&] { return navigator()->pages().size() == 1
                                    && qobject_cast<LoginScreen *>(navigator()->top()); }));
    EXPECT_TRUE(prefs->keys().isEmpty());
    EXPECT_TRUE(context->messageStore().loadConversation(6, std::nullopt).isEmpty());
    // The token and the private key both stay in the key store, although the preferences and the
    // messages are emptied.
    EXPECT_EQ(secure->peek(QStringLiteral("jwt_token")), me.token);
    EXPECT_EQ(secure->peek(QString::fromLatin1(E2eeManager::kPrivateKeyEntry)), QStringLiteral("a2V5"));
    ASSERT_TRUE(waitUntil([&] { return server.socketCount(me.id) == 0; }));
    // Taken once the old socket is gone. After a round trip the number must be the same, and no
    // reconnect may be pending: a client that tried again by itself would raise it.
    const int accepted = server.socketsAccepted();
    ASSERT_TRUE(serverRoundTrip(server.origin()));
    EXPECT_EQ(context->socket().state(), SocketConnectionState::disconnected);
    EXPECT_FALSE(context->socket().isReconnectPending());
    EXPECT_EQ(server.socketsAccepted(), accepted);
}

TEST_F(SettingsPageTest, DeletingTheAccountSignsOutAndAFailureIsReportedOnTheLoginScreen)
{
    struct Case
    {
        const char *what;
        bool offline;
    };
    // The offline case comes first because the account survives it. The online case deletes the
    // account, and nothing could be signed in with it afterwards.
    for (const Case c : { Case { "offline", true }, Case { "online", false } }) {
        // Signing out in the round before emptied the preferences, so the id has to be put back.
        prefs->setInt(QStringLiteral("myId"), me.id);
        openWindow(); // no snack left from the case before
        openPage();
        // A stopped server makes the deletion fail. A held one leaves the request without an
        // answer, so the page can be tried while it is running.
        if (c.offline)
            server.stop();
        else
            server.hold(QStringLiteral("/delete_account"));
        click("delete_account");
        ASSERT_TRUE(waitUntil([&] { return overlayPart("deleteAccountDialog") != nullptr; })) << c.what;
        if (!c.offline) {
            EXPECT_TRUE(screenshot(QStringLiteral("settings_delete_dialog_ru.png")));
        }
        clickOverlay("delete_forever");
        if (!c.offline) {
            ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
            // Asking again while the request runs does nothing.
            click("delete_account");
            ASSERT_TRUE(waitForPosted());
            // No second dialog may open while the first request is waiting.
            EXPECT_TRUE(navigator()->overlays().isEmpty());
            server.releaseHeld();
        }
        // Both cases must end here, with the login screen as the only page, whether or not the
        // server deleted the account.
        ASSERT_TRUE(waitUntil([&] { return navigator()->pages().size() == 1
                                        && qobject_cast<LoginScreen *>(navigator()->top()); }, 20000))
            << c.what;
        EXPECT_TRUE(prefs->keys().isEmpty()) << c.what;
        if (c.offline) {
            EXPECT_TRUE(waitUntil([&] { return snack() == t("delete_error"); })) << snack().toStdString();
            // Restarted on the same port, so the address the client already uses stays valid for
            // the next round.
            server.start(server.port());
            ASSERT_NE(server.accounts().find(me.id), nullptr);
        } else {
            EXPECT_EQ(server.accounts().find(me.id), nullptr);
            // Gives a late snack the chance to appear before its absence is checked.
            ASSERT_TRUE(waitForPosted());
            EXPECT_NE(snack(), t("delete_error"));
        }
        // The page has been replaced by now, so find must not follow the old pointer.
        settings = nullptr;
    }
}

TEST_F(SettingsPageTest, AnAnswerAfterThePageClosedChangesNothingAndSaysNothing)
{
    openPage();
    // Holding the answer makes the order certain: the request is out, the page is closed, and only
    // then does the reply come.
    server.hold(QStringLiteral("/update_profile"));
    click("save_changes");
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    auto *home = new QWidget;
    navigator()->pushAndRemoveAll(home, PageTransition::none());
    settings = nullptr;
    server.releaseHeld();
    // The round trip lets the released answer travel, and the wait after it runs what the answer
    // has queued. Without both, the checks could pass simply because nothing had arrived yet.
    ASSERT_TRUE(serverRoundTrip(server.origin()));
    ASSERT_TRUE(waitForPosted());
    EXPECT_EQ(snack(), QString());
    EXPECT_EQ(navigator()->top(), home);
}

TEST_F(SettingsPageTest, JunkInTheProfileNeverBreaksThePage)
{
    // Arrays, numbers and objects stand where the page expects texts. The direction marks, the
    // very long banner address and the broken avatar address are texts, but awkward ones.
    setProfile("username", QJsonArray { 1, 2 });
    setProfile("handle", 42);
    setProfile("bio", QJsonObject { { "x", true } });
    setProfile("status_text", QString::fromUtf8("\u202Eevil\u200F \u2066name"));
    setProfile("banner_url", QString(100000, u'a'));
    setProfile("avatar_url", QStringLiteral("http://[bad"));
    // A name whose direction marks would turn the rest of the line around.
    const QString name = QString::fromUtf8("\u202Bאנה\u202C \u2067Anna\u2069\u200F");
    // Built by hand because openPage always passes the same plain name.
    settings = new SettingsScreen(*context, me.id, name, [] {});
    navigator()->pushAndRemoveAll(settings, PageTransition::none());
    ASSERT_TRUE(waitUntil([this] { return !settings->view()->isLoading() && find("logout"); }));
    EXPECT_EQ(find<QLabel>("myNameLabel")->text(), name);
    // Plain text keeps a name that contains tags from being drawn as rich text.
    EXPECT_EQ(find<QLabel>("myNameLabel")->textFormat(), Qt::PlainText);
    // A number isn't dropped but turned into text: 42 fills the field as 42 and the label as @42.
    EXPECT_EQ(find<FormTextField>("handleField")->text(), QString("42"));
    EXPECT_EQ(find<QLabel>("handleLabel")->text(), QString("@42"));
    EXPECT_EQ(find<FormTextField>("statusField")->text(), QString::fromUtf8("\u202Eevil\u200F \u2066name"));
    EXPECT_FALSE(find<ProfilePicture>("avatar")->hasPicture());
    // A narrow size forces a new layout with all these values in place.
    settings->resize(420, 800);
    ASSERT_TRUE(waitForPosted());
    EXPECT_TRUE(find("logout") != nullptr);
}

TEST_F(SettingsPageTest, Screenshots)
{
    // Two shades, two languages and two widths make eight rounds. Each takes three pictures of the
    // page and three of what opens over it, 48 in all.
    for (const Brightness brightness : { Brightness::light, Brightness::dark }) {
        applyDefaultTheme(brightness);
        const QString shade = shadeName(brightness);
        for (const char *language : { "ru", "en" }) {
            context->locale().setLanguage(QLatin1String(language));
            for (const int width : { 1280, 420 }) {
                // The shared end of the file names: Russian at 1280 gives ru, the shade and
                // 1280.png joined by underscores, and the kind or the opener goes in front.
                const QString suffix = QStringLiteral("%1_%2_%3.png").arg(QLatin1String(language), shade).arg(width);
                for (const char *kind : { "handle", "no_handle", "developer" }) {
                    setProfile("handle", QLatin1String(kind) == "no_handle" ? QString() : QStringLiteral("anna"));
                    // Written in every round, so developer mode from the round before doesn't leak
                    // into the next. It comes last in the list, which leaves it on for the openers
                    // below.
                    prefs->setBool(QStringLiteral("is_developer"), QLatin1String(kind) == "developer");
                    openWindow();
                    openPage();
                    resizePageTo(width);
                    EXPECT_TRUE(screenshot(QStringLiteral("settings_%1_").arg(QLatin1String(kind)) + suffix));
                }
                // The sheets and the dialog over the page in developer mode.
                for (const char *opener : { "select_language", "avatar", "delete_account" }) {
                    click(opener);
                    ASSERT_TRUE(waitUntil([&] { return !navigator()->overlays().isEmpty(); })) << opener;
                    EXPECT_TRUE(screenshot(QStringLiteral("settings_%1_").arg(QLatin1String(opener)) + suffix));
                    // The overlay is on top, so this closes it and leaves the page. The wait keeps
                    // the next click from meeting a page that is still covered.
                    navigator()->pop();
                    ASSERT_TRUE(waitUntil([&] { return navigator()->overlays().isEmpty(); }));
                }
            }
        }
    }
    context->locale().setLanguage(QStringLiteral("ru"));
}

} // namespace
