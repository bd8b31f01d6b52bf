#pragma once

#include "conversation/ui/bubbles/bubble_services.h"
#include "conversation/ui/bubbles/message_bubble.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class BubbleDocument;
class QObject;
class QTextDocument;

// The bubble of every message no other kind claims: the sender line in
// groups, the reply quote, the body (rich text, or Markdown with mentions and
// links, with JSON blocks as code boxes or bot cards), the link chips, the
// first link's preview with its "Instant View" button, and the footer.
//
// The preview comes from the context's link-preview component, asked for
// when the bubble is first painted (rows never shown fetch nothing). Until
// the page's preview is at hand, and when the page gives none, the card is
// the fallback card of the link. When the preview arrives the bubble drops
// its layouts and calls the callback given to setOnChanged(), so that its
// host measures and paints the row again; the preview's picture arriving
// calls it too.
class TextBubble : public MessageBubble
{
public:
    // How old a kept preview may be.
    static constexpr std::chrono::hours kPreviewMaxAge { 24 };

    // Without `services` (a bubble made on its own), those of the chat's
    // context serve.
    explicit TextBubble(BubbleInputs inputs, std::optional<BubbleServices> services = std::nullopt);
    ~TextBubble() override;

    // One stretch of the plain text between JSON blocks, or one block.
    struct BodyPart
    {
        enum class Kind { markdown, jsonBlock, botCard };
        Kind kind = Kind::markdown;
        QString text; // the trimmed stretch, or the block's trimmed content
    };
    // The text cut at its ```json blocks: trimmed non-empty stretches, and
    // each block as a bot card (a map holding "type") or a code box.
    static QList<BodyPart> splitBody(const QString &plainText);
    // The Markdown a stretch is shown as: "@handle" becomes a link to
    // "user:handle", bare web addresses become links ("www." ones to
    // "https://www.…").
    static QString markup(const QString &text);
    // The Markdown view of a stretch: raw HTML stays text and pictures are
    // never loaded (they show their text).
    static std::unique_ptr<QTextDocument> buildMarkup(
        const QString &text, bool isMe, double fontSize, const ColorScheme &scheme);
    // The code box's text: the fences stay visible.
    static QString jsonBlockText(const QString &json);

    // The message's links: Markdown links, bare links, then the rich text's
    // "link" attributes, filtered against the server's own addresses.
    QStringList links() const;
    // Present, not empty and not "null".
    static bool hasRichText(const ChatMessage &message);

    // Opens a tapped link: a "user:" handle's profile, a sticker pack inside
    // the client, a web or mail address in the platform's browser; any other
    // scheme is refused with the failure notice.
    QCoro::Task<void> openLink(QString link, QWidget *host);
    void onReplyQuoteTap();

    QString selectedText() const override;

protected:
    std::unique_ptr<Layout> layout(int limit) const override;
    void paintLayout(QPainter &painter, const Layout &layout) const override;
    void activate(const BubbleControl &control, BubbleHost &host) override;
    bool dragEvent(QMouseEvent &event, QPoint pos, const Layout &layout, BubbleHost &host) override;

private:
    struct TextLayout;
    struct Piece;
    struct Sections;

    // One builder per section of the content, top down; each adds its
    // pieces when the message has that section.
    void addSenderLine(Sections &sections) const;
    void addReplyQuote(Sections &sections) const;
    void addBody(Sections &sections) const;
    void addLinkChips(Sections &sections, const QStringList &links) const;
    void addPreview(Sections &sections, const QString &link) const;
    void addInstantView(Sections &sections, const QString &link) const;
    void addFooter(Sections &sections) const;
    // Sizes the bubble around the pieces and places each, with the reactions under it.
    void place(Sections &sections, int limit) const;

    Piece markdownPiece(const QString &text, const Sections &sections) const;
    Piece codeBoxPiece(const QString &json, int maxContent) const;
    // A body laid out as a document or as a plain paragraph: both give their
    // size, paint at a point and name their link runs.
    template <typename Document> static Piece textPiece(std::shared_ptr<Document> document, int maxContent);
    static Piece documentPiece(
        std::shared_ptr<BubbleDocument> document, const QColor &main, const QColor &codeFill, int maxContent);

    QString serverOrigin() const;
    void previewChanged(const QString &url);

    // Listens to the link previews and the pictures for this bubble's link.
    // The services given, else the chat's; none without either.
    std::optional<BubbleServices> services() const;

    std::optional<BubbleServices> m_services;
    std::unique_ptr<QObject> m_watcher;
    // What the last layout showed: the previewed link, whether as the
    // page's card, and the card's picture.
    mutable QString m_previewUrl;
    mutable bool m_previewCardShown = false;
    mutable QString m_previewPicture;

    std::optional<qint64> m_quotedId;
    // Selection in the rich text, in character positions.
    int m_selAnchor = -1;
    int m_selPos = -1;
    bool m_selecting = false;
    mutable std::shared_ptr<BubbleDocument> m_rich;
};
