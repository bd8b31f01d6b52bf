// Two clients against the test server, through the real widgets: bob reads
// alice's QR card from a picture, opens her profile and starts a chat from
// it; alice's page of bob then lists what he sent her.
#include "conversation/chat_provider.h"
#include "conversation/ui/chat_header.h"
#include "conversation/ui/chat_screen.h"
#include "conversation/ui/conversation_screens.h"
#include "core/app/screen_registry.h"
#include "core/net/api_client.h"
#include "core/net/send_message_request.h"
#include "core/ui/navigation/core_screens.h"
#include "groups/ui/group_media_grid.h"
#include "media/ui/media_gallery_screen.h"
#include "media/ui/media_screens.h"
#include "platform/file_dialogs.h"
#include "profile/ui/profile_qr_scanner_face.h"
#include "profile/ui/profile_qr_screen.h"
#include "profile/ui/profile_screens.h"
#include "profile/ui/user_profile_screen.h"
#include "profile/user_profile_screen_view.h"
#include "support/run_task.h"

#include "conversation/ui/chat_screen_fixture.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Drives two signed-in clients against one server, through widgets that share a single navigator:
// a page acts for alice or for bob only by the context passed to its constructor. Each step feeds
// the next. The picture grabbed from alice's card is what bob's scanner reads, and the files bob
// sends are what alice's page of him counts. The helpers find widgets by object name and wait on
// the event loop, since lookups and page loads end some time after the click that starts them.
class ProfileQrEndToEndTest : public ChatScreenFixture
{
protected:
    void SetUp() override
    {
        ChatScreenFixture::SetUp();
        // Both contexts need the routes: bob's scanner opens a profile and a chat, alice's page
        // opens the gallery.
        for (AppContext *c : { alice->context.get(), bob->context.get() }) {
            registerCoreScreens(c->screens());
            registerConversationScreens(c->screens());
            registerMediaScreens(c->screens());
            registerProfileScreens(c->screens());
        }
        // The link on the card ends in /user/alice, so the server must know this handle before
        // bob's lookup. The card takes its own handle from its arguments, not from here.
        server.accounts().find(alice->id())->profile.insert("handle", "alice");
    }

    // Looks through all descendants. A missing name, or a widget of another class than T, records
    // a failure and returns null without ending the test.
    template <typename T = QWidget> T *find(QWidget *in, const QString &name)
    {
        T *found = in->findChild<T *>(name);
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }
    // A null point stands for the centre, so (0, 0) itself cannot be asked for. A failed assertion
    // leaves this helper only; the calling test goes on.
    void click(QWidget *widget, QPoint at = {})
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([widget] { return widget->isVisible(); }));
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
    }
    // Runs the event loop for up to ten seconds until a page of type T is on top. On a timeout it
    // returns null, so callers assert the result before using it.
    template <typename T> T *waitForTop()
    {
        T *top = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                top = qobject_cast<T *>(navigator()->top());
                return top != nullptr;
            },
            10000));
        return top;
    }
    // A message from bob to alice with a file the server keeps.
    void bobSends(const QString &type, const QString &name)
    {
        // Stored under the bare name but addressed with the /uploads/ prefix, as in
        // "/uploads/sunset.png". The bytes are no real picture.
        server.uploadedFiles().insert(name, QByteArray("data"));
        SendMessageRequest request;
        request.messageType = type;
        request.receiverId = alice->id();
        request.fileUrl = QStringLiteral("/uploads/") + name;
        runTask(bob->api().sendMessage(request));
    }
};

TEST_F(ProfileQrEndToEndTest, BobScansAlicesCardOpensHerProfileAndChatsAndAliceSeesWhatHeSent)
{
    // Alice's card draws her code.
    auto *card = new ProfileQrScreen(*alice->context, ProfileQrScreenArguments { "alice", alice->id() });
    navigator()->pushAndRemoveAll(card, PageTransition::none());
    QWidget *code = find(card, "profileQrCode");
    ASSERT_TRUE(QTest::qWaitFor([code] { return code->isVisible(); }));
    // The folder is deleted with this object at the end of the test, so the picture outlives the
    // scan.
    QTemporaryDir folder;
    const QString picture = folder.filePath("alice.png");
    ASSERT_TRUE(code->grab().toImage().save(picture));
    click(find<QAbstractButton>(card, "copyLinkButton"));
    EXPECT_EQ(
        QGuiApplication::clipboard()->text(), alice->context->server().publicLinkText() + "/user/alice");

    // Bob's scanner has no camera: he reads the picture from a file.
    auto *scanner = new ProfileQrScreen(*bob->context, ProfileQrScreenArguments { QString(), bob->id() });
    navigator()->pushAndRemoveAll(scanner, PageTransition::none());
    click(find(scanner, "scannerTab"));
    ProfileQrScannerFace *face = scanner->scannerFace();
    ASSERT_TRUE(face);
    ASSERT_TRUE(QTest::qWaitFor([face] { return !face->isCameraAvailable(); }));
    // The answer is set before the click, because the click is what asks for a file.
    dynamic_cast<ScriptedFileDialogs &>(bob->context->fileDialogs()).answer(picture);
    click(find(face, "openImageButton"));

    auto *profile = waitForTop<UserProfileScreen>();
    ASSERT_TRUE(profile);
    ASSERT_TRUE(QTest::qWaitFor([profile] { return !profile->view()->isLoading(); }));
    EXPECT_EQ(profile->view()->userId(), alice->id());
    EXPECT_FALSE(profile->view()->isOwnProfile());
    click(find(profile, "send_message"));
    auto *chat = waitForTop<ChatScreen>();
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->chat().peerId(), alice->id());
    EXPECT_EQ(chat->header().shownTitle(), QStringLiteral("alice"));

    // Bob sends alice a picture, a video and a file; her page of him counts them.
    bobSends("image", "sunset.png");
    bobSends("video", "clip.webm");
    bobSends("file", "notes.pdf");
    // The first id is whose page it is, the second is the user looking at it.
    auto *page = new UserProfileScreen(*alice->context, bob->id(), alice->id());
    navigator()->pushAndRemoveAll(page, PageTransition::none());
    ASSERT_TRUE(QTest::qWaitFor([page] { return !page->view()->isLoading(); }));
    QCoreApplication::processEvents();
    // The picture and the video share the media tab, hence 2; the file is alone on the other,
    // hence 1.
    EXPECT_TRUE(find<QAbstractButton>(page, "mediaTab")->text().endsWith(" (2)"));
    EXPECT_TRUE(find<QAbstractButton>(page, "filesTab")->text().endsWith(" (1)"));
    auto *grid = find<GroupMediaGrid>(page, "mediaGrid");
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->items().size(), 2);
    // The cell's centre is passed on, as the default click would land in the middle of the whole
    // grid.
    click(grid, grid->cellRect(0).center());
    auto *gallery = waitForTop<MediaGalleryScreen>();
    ASSERT_TRUE(gallery);
    EXPECT_EQ(gallery->currentIndex(), 0);
}

} // namespace
