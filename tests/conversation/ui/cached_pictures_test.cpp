// Rows whose pictures the image cache already holds (on disk, or in memory
// for one-time media) at another size than they are shown at, painted in the
// chat screen while the window is resized and the list scrolled: each paint
// asks the cache for the picture at its new size, and the answer must never
// take the row's layout away while it paints.
#include "conversation/ui/chat_screen.h"
#include "conversation/ui/chat_screen_fixture.h"
#include "conversation/ui/message_list.h"
#include "conversation/ui/message_list_rows.h"
#include "core/cache/link_preview_service.h"
#include "core/cache/network_image_cache.h"
#include "server/test_groups.h"
#include "support/pixel_count.h"
#include "support/run_task.h"

#include <QScrollBar>

using namespace std::chrono_literals;

namespace {

class CachedPicturesTest : public ChatScreenFixture
{
protected:
    QString media(const QString &name) const { return server.origin().toString() + "/media/" + name; }

    // A read message in the group, stored as the server sends it.
    void post(qint64 group, qint64 from, QJsonObject record)
    {
        record.insert("sender_id", from);
        record.insert("sender_name", from == bob->id() ? "bob" : "alice");
        record.insert("group_id", group);
        if (!record.contains("message_type"))
            record.insert("message_type", "text");
        if (!record.contains("text"))
            record.insert("text", QString());
        record.insert("time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
        record.insert("is_read", 1);
        record.insert("status", "sent");
        TestMessages::of(server).add(record);
    }

    // How many pixels of the list show this colour, give or take `slack`
    // in each channel.
    static int pixelsOf(ChatScreen *screen, QColor colour, int slack)
    {
        return pixelsNear(screen->messageList().rows().viewport()->grab().toImage(), colour, slack);
    }
};

TEST_F(CachedPicturesTest, RowsWhosePicturesTheCacheHoldsPaintThroughResizingAndScrolling)
{
    NetworkImageCache &images = alice->context->imageCache();
    using Storage = NetworkImageCache::Storage;
    const QString picture = media("picture.png"); // blue, a white quarter
    const QString photo = media("photo.jpg"); // red, a white quarter
    const QString article = server.origin().toString() + "/pages/article"; // its card shows picture.png
    ASSERT_TRUE(runTask(alice->context->linkPreviews().fetch(article, 24h)));
    const QColor blue(30, 90, 200);
    const QColor darkRed(110, 33, 22); // the photo's red under the teaser's dark layer
    const struct
    {
        const char *name;
        QJsonObject record;
        QStringList pictures;
        Storage storage;
        // What shows of the picture.
        QColor colour;
        int slack;
    } kinds[] = {
        { "a picture", { { "message_type", "image" }, { "file_url", picture } }, { picture },
            Storage::MemoryAndDisk, blue, 10 },
        { "an album", { { "message_type", "image_album" }, { "file_url", photo + ", " + picture } },
            { photo, picture }, Storage::MemoryAndDisk, blue, 10 },
        { "a sticker", { { "message_type", "sticker" }, { "file_url", picture } }, { picture },
            Storage::MemoryAndDisk, blue, 10 },
        { "a link's preview card", { { "text", "read " + article + " today" } }, { picture },
            Storage::MemoryAndDisk, blue, 10 },
        { "a video note's avatar",
            { { "message_type", "video_note" }, { "file_url", media("note.mp4") },
                { "sender_avatar", picture } },
            { picture }, Storage::MemoryAndDisk, blue, 10 },
        { "a one-time photo's teaser",
            { { "message_type", "image" }, { "file_url", photo }, { "is_one_time", 1 } }, { photo },
            Storage::MemoryOnly, darkRed, 16 },
    };
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.name);
        // A group of its own: rows enough to scroll, the last from alice so
        // that bob's row starts a run (a video note then shows his avatar).
        const qint64 group = TestGroups::of(server).create(bob->id(), "картинки", { alice->id() });
        for (int i = 0; i < 24; ++i)
            post(group, i % 2 ? alice->id() : bob->id(), { { "text", QStringLiteral("message %1").arg(i) } });
        post(group, bob->id(), kind.record);
        images.clearMemory();
        for (const QString &url : kind.pictures)
            ASSERT_FALSE(runTask(images.load(url, QSize(7, 7), kind.storage)).isNull());

        window->resize(1280, 800);
        ChatScreen *screen = openGroup(group, "member");
        const auto shown = [&] { return pixelsOf(screen, kind.colour, kind.slack) >= 20; };
        for (const int width : { 1280, 780, 1280 }) {
            window->resize(width, 800);
            ASSERT_TRUE(QTest::qWaitFor(shown, 5000)) << "at " << width << " px";
        }
        QScrollBar *scroll = screen->messageList().rows().verticalScrollBar();
        scroll->setValue(scroll->minimum());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shown(); }, 5000)) << "scrolled away";
        scroll->setValue(scroll->maximum());
        ASSERT_TRUE(QTest::qWaitFor(shown, 5000)) << "scrolled back";
        navigator()->pop();
    }
}

} // namespace
