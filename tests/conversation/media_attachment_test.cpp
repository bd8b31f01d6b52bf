/*
 * Runs tables of message types and address strings through MediaAttachment::decide and compares
 * the kind, the usable addresses and the animated flag that come back. A second table holds
 * addresses that were given but cannot be used, and compares the kind alone. The caption check
 * then tells typed words from placeholder texts. The rows share no state, so their order does not
 * matter.
 */
#include "conversation/media_attachment.h"

#include <gtest/gtest.h>

namespace {

using Kind = MediaAttachment::Kind;

TEST(MediaAttachmentTest, TheTypeAndTheFirstAddressDecideTheKind)
{
    const struct
    {
        const char *type;
        const char *fileUrl;
        Kind kind;
        QStringList urls;
        bool animated = false;
    } cases[] = {
        { "video", "http://h/clip", Kind::video, { "http://h/clip" } },
        { "text", "http://h/a/clip.MOV", Kind::video, { "http://h/a/clip.MOV" } },
        { "image", "http://h/v.mp4", Kind::video, { "http://h/v.mp4" } }, // video wins over image
        { "sticker", "http://h/s.json", Kind::sticker, { "http://h/s.json" }, true },
        { "sticker", "http://h/s.webp", Kind::sticker, { "http://h/s.webp" }, false },
        { "image", " http://h/a.png , ,http://h/b.png ", Kind::album,
            { "http://h/a.png", "http://h/b.png" } },
        { "image_album", "http://h/a.png", Kind::album, { "http://h/a.png" } },
        { "image_album", "a.png, http://h/b.png, /c.png", Kind::album, { "http://h/b.png" } },
        { "image", "http://h/a.PNG", Kind::image, { "http://h/a.PNG" } },
        { "text", "http://h/a.jpeg", Kind::image, { "http://h/a.jpeg" } },
        { "gif", "https://media2.giphy.com/media/x/200.webp", Kind::image,
            { "https://media2.giphy.com/media/x/200.webp" } },
        { "file", "http://h/report.pdf", Kind::file, { "http://h/report.pdf" } },
        { "", "http://h/a.gif?x=1", Kind::file, { "http://h/a.gif?x=1" } }, // the ending is the address's
        { "file", "", Kind::none, {} },
        { "file", " , ", Kind::none, {} },
    };
    for (const auto &c : cases) {
        const MediaAttachment attachment
            = MediaAttachment::decide(QString::fromUtf8(c.type), QString::fromUtf8(c.fileUrl));
        EXPECT_EQ(attachment.kind, c.kind) << c.type << " " << c.fileUrl;
        EXPECT_EQ(attachment.urls, c.urls) << c.type << " " << c.fileUrl;
        EXPECT_EQ(attachment.animated, c.animated) << c.type << " " << c.fileUrl;
    }
}

TEST(MediaAttachmentTest, AnUnusableAddressGivesTheErrorTileForEveryKind)
{
    // An empty address means Kind::none, but a given address that fails the check means
    // Kind::error. "a.png, b.png" also filters down to nothing, yet must still show the error.
    const struct
    {
        const char *type;
        const char *fileUrl;
    } cases[] = {
        { "file", "report.pdf" }, // a bare file name
        { "image", "/uploads/a.png" }, // no scheme, no host
        { "video", "http://" }, // no host
        { "sticker", "file:///tmp/s.json" }, // no host
        { "image", "http://exa mple.com/a.png" },
        { "image_album", "a.png, b.png" }, // no usable address at all
    };
    for (const auto &c : cases)
        EXPECT_EQ(MediaAttachment::decide(QString::fromUtf8(c.type), QString::fromUtf8(c.fileUrl)).kind,
            Kind::error)
            << c.type << " " << c.fileUrl;
    // The scheme need not be http: this link passes because "stickerpack" stands in the host
    // position.
    EXPECT_TRUE(MediaAttachment::isValidMediaUrl(QStringLiteral("velmora://stickerpack/x")));
}

TEST(MediaAttachmentTest, PlaceholderTextsAreNoCaptions)
{
    for (const QString &text : MediaAttachment::kPlaceholderTexts)
        EXPECT_FALSE(MediaAttachment::isCaption(text)) << text.toStdString();
    EXPECT_FALSE(MediaAttachment::isCaption(QString()));
    EXPECT_TRUE(MediaAttachment::isCaption(QStringLiteral("Фото с моря")));
    // Extra characters after GIF make it a caption, so placeholders must not be matched by prefix.
    EXPECT_TRUE(MediaAttachment::isCaption(QStringLiteral("GIF!")));
}

} // namespace
