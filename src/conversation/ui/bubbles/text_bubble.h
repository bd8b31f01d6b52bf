#pragma once

#include "conversation/ui/bubbles/message_bubble.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <optional>

class BubbleDocument;
class QTextDocument;

// The bubble of every message no other kind claims: the sender line in
// groups, the reply quote, the body (rich text, or Markdown with mentions and
// links, with JSON blocks as code boxes or bot cards), the link chips, the
// first link's preview with its "Instant View" button, and the footer.
class TextBubble : public MessageBubble
{
public:
    explicit TextBubble(BubbleInputs inputs);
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
    QString serverOrigin() const;

    std::optional<qint64> m_quotedId;
    // Selection in the rich text, in character positions.
    int m_selAnchor = -1;
    int m_selPos = -1;
    bool m_selecting = false;
    mutable std::shared_ptr<BubbleDocument> m_rich;
};
