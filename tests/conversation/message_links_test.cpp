// The links of a message text and where a tapped link leads.
#include "conversation/message_links.h"

#include <gtest/gtest.h>

namespace {

// Kept without a trailing slash; the extraction test appends one, so both spellings of the server
// address are exercised.
const QString kServer = QStringLiteral("https://velmora.example");

TEST(MessageLinksTest, LinksAreFoundFilteredAndListedOnceInTheOrderFound)
{
    struct Case
    {
        const char *name;
        QString plain;
        // std::nullopt is a message without rich text; the string "null" is a separate case that
        // must give the same result.
        std::optional<QString> rich;
        QStringList links;
    };
    const Case cases[] = {
        { "www at the end of a sentence", "см. www.example.com/a/b.", std::nullopt,
            { "https://www.example.com/a/b" } },
        { "the same address bare and as Markdown", "[тут](https://a.ru/x) и https://a.ru/x", std::nullopt,
            { "https://a.ru/x" } },
        { "Markdown before bare, trailing comma and bracket dropped",
            "https://b.ru/1, (https://c.ru) [c](http://d.ru)", std::nullopt,
            { "http://d.ru", "https://b.ru/1", "https://c.ru" } },
        { "uploads and the API are never links",
            "https://x.ru/uploads/a.png https://velmora.example/api/users "
            "https://velmora.example/stickerpack/a",
            std::nullopt, { "https://velmora.example/stickerpack/a" } },
        { "rich text links after the plain ones, ops in a map or a list", "https://a.ru",
            R"j({"ops": [{"insert": "x", "attributes": {"link": "https://r.ru"}}, {"insert": "y",
                "attributes": {"link": 5}}, {"insert": "z", "attributes": {"link": "javascript:alert(1)"}}]})j",
            { "https://a.ru", "https://r.ru" } },
        { "rich text as a list", "", R"([{"insert": "x", "attributes": {"link": "www.list.ru"}}])",
            { "https://www.list.ru" } },
        { "rich text \"null\" is no rich text", "", "null", {} },
        { "broken rich text keeps the plain links", "https://a.ru", "[{\"insert\": ", { "https://a.ru" } },
        { "rich text neither list nor ops", "", R"({"insert": "x"})", {} },
        { "other schemes are no links", "ftp://a.ru file:///etc/passwd mailto:a@b.ru", std::nullopt, {} },
    };
    const MessageLinks links(kServer + "/");
    for (const Case &c : cases) {
        // Names the row in a failure, since the compared lists alone may not tell which case
        // broke.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(links.extractLinks(c.plain, c.rich), c.links);
    }
}

// The limit counts the dots: a longer label keeps 25 characters and gains "...", which makes 28.
// The host "abcdefghijklmnopqrstuvwx.com" is exactly 28 long and stays whole. A path that is just
// "/" is left off, and text that is no link is cut by the same rule.
TEST(MessageLinksTest, ChipLabelsShowHostAndPathCutPastTwentyEight)
{
    const std::pair<const char *, const char *> cases[] = {
        { "https://example.com/", "example.com" },
        { "https://example.com", "example.com" },
        { "https://www.example.com/a/b", "www.example.com/a/b" },
        { "https://example.com/a-long-path/that-goes-on", "example.com/a-long-path/t..." },
        { "https://abcdefghijklmnopqrstuvwx.com", "abcdefghijklmnopqrstuvwx.com" },
        { "not a link at all, just some text", "not a link at all, just s..." },
    };
    for (const auto &[link, label] : cases)
        EXPECT_EQ(MessageLinks::chipLabel(link), QString::fromUtf8(label)) << link;
}

// A pack link on the web counts as the server's when scheme and host both match, which is why the
// http spelling of the same host is an ordinary page. Nothing is for a link of a known form that
// lacks its name, such as "user:"; Refused is for a link that must not be opened.
TEST(MessageLinksTest, OnlyWebAndMailAddressesLeaveTheClientAndPackLinksAreTheServersOrTheApps)
{
    using Kind = MessageLinks::Kind;
    struct Case
    {
        const char *link;
        Kind kind;
        // What the value holds depends on the kind: the bare name for Profile and StickerPack, the
        // address to open for Web, the link as written for Refused, and an empty string for
        // Nothing.
        const char *value;
    };
    const Case cases[] = {
        { "user:anna_1", Kind::Profile, "anna_1" },
        { "user:", Kind::Nothing, "" },
        { "velmora://stickerpack/cute_cats", Kind::StickerPack, "cute_cats" },
        { "https://velmora.example/stickerpack/cute_cats", Kind::StickerPack, "cute_cats" },
        { "https://velmora.example/stickerpack", Kind::Nothing, "" },
        { "velmora://stickerpack", Kind::Nothing, "" },
        // Pack links elsewhere are web pages.
        { "https://blog.example/posts/stickerpack-tips", Kind::Web,
            "https://blog.example/posts/stickerpack-tips" },
        { "https://evil.example/stickerpack/cute_cats", Kind::Web,
            "https://evil.example/stickerpack/cute_cats" },
        { "http://velmora.example/stickerpack/cute_cats", Kind::Web,
            "http://velmora.example/stickerpack/cute_cats" },
        { " www.example.com ", Kind::Web, "https://www.example.com" },
        { "HTTPS://Example.com/a", Kind::Web, "HTTPS://Example.com/a" },
        { "mailto:anna@example.com", Kind::Web, "mailto:anna@example.com" },
        // Never handed to the platform.
        { "file:///home/anna/run.sh", Kind::Refused, "file:///home/anna/run.sh" },
        { "javascript:alert(1)", Kind::Refused, "javascript:alert(1)" },
        { "velmora://settings", Kind::Refused, "velmora://settings" },
        { "steam://run/10", Kind::Refused, "steam://run/10" },
        { "https://", Kind::Refused, "https://" },
        { "mailto:", Kind::Refused, "mailto:" },
    };
    const MessageLinks links(kServer);
    for (const Case &c : cases) {
        const MessageLinks::Target target = links.linkTarget(QString::fromUtf8(c.link));
        EXPECT_EQ(target.kind, c.kind) << c.link;
        EXPECT_EQ(target.value, QString::fromUtf8(c.value)) << c.link;
    }
}

// The query is rebuilt from subject, cc, bcc and body instead of having bad names removed, so an
// unfamiliar field is dropped by default. Names are compared after unescaping and without regard
// to case, then written in lower case.
TEST(MessageLinksTest, AMailLinkReachesThePlatformWithItsAddressAndOnlyTheFieldsOfAMessage)
{
    const struct
    {
        const char *link;
        const char *handed;
    } cases[] = {
        { "mailto:a@b.example?attach=/etc/passwd", "mailto:a@b.example" },
        { "mailto:a@b.example?attachment=%2Fetc%2Fpasswd", "mailto:a@b.example" },
        { "mailto:a@b.example?ATTACH=~/.ssh/id_ed25519&Attachment=x", "mailto:a@b.example" },
        // a key spelt with escapes is the same key
        { "mailto:a@b.example?%61ttach=/etc/passwd", "mailto:a@b.example" },
        { "mailto:a@b.example?subject=Hi%20there&attach=/etc/passwd&body=See%20you",
            "mailto:a@b.example?subject=Hi%20there&body=See%20you" },
        { "mailto:a@b.example?Subject=Hi&CC=c@d.example&bcc=e@f.example&BODY=x",
            "mailto:a@b.example?subject=Hi&cc=c%40d.example&bcc=e%40f.example&body=x" },
        // other fields go too: "to" would add addresses the link does not show
        { "mailto:a@b.example?to=boss@b.example&in-reply-to=x&X-Mailer=y", "mailto:a@b.example" },
        // a value cannot smuggle in a field of its own
        { "mailto:a@b.example?subject=x%26attach%3D%2Fetc%2Fpasswd",
            "mailto:a@b.example?subject=x%26attach%3D%2Fetc%2Fpasswd" },
        { "mailto:a@b.example?subject=x;attach=/etc/passwd",
            "mailto:a@b.example?subject=x%3Battach%3D%2Fetc%2Fpasswd" },
        { "mailto:a@b.example?subject", "mailto:a@b.example?subject=" },
        { "mailto:a@b.example,c@d.example?body=hi#attach=x", "mailto:a@b.example,c@d.example?body=hi" },
        { "MAILTO:a@b.example?attach=x", "mailto:a@b.example" },
    };
    const MessageLinks links(kServer);
    for (const auto &c : cases) {
        const MessageLinks::Target target = links.linkTarget(QString::fromUtf8(c.link));
        // Losing fields does not turn the link into a refused one; it still opens, with whatever
        // remains.
        EXPECT_EQ(target.kind, MessageLinks::Kind::Web) << c.link;
        EXPECT_EQ(target.value, QString::fromUtf8(c.handed)) << c.link;
    }
}

} // namespace
