/*
 * Lays out, paints and handles input for the bubble of a text message. layout() runs the section
 * builders from top to bottom; each appends a Piece that knows its size and how to paint itself,
 * and place() gives the pieces their rectangles once the widest is known. paintLayout() replays
 * the resulting painters and asks for a missing link preview, whose arrival comes back through
 * previewChanged(). activate() serves taps on the controls, and dragEvent() the selection in rich
 * text. Although const, layout() also records the rich document and the preview shown, which later
 * events and signals read.
 */
#include "conversation/ui/bubbles/text_bubble.h"

#include "conversation/chat_provider.h"
#include "conversation/conversation_log.h"
#include "conversation/message_links.h"
#include "conversation/ui/bubbles/bot_ui_card.h"
#include "conversation/ui/bubbles/bubble_document.h"
#include "conversation/ui/bubbles/bubble_footer.h"
#include "conversation/ui/bubbles/bubble_frame.h"
#include "conversation/ui/bubbles/bubble_text.h"
#include "conversation/ui/bubbles/inline_markdown.h"
#include "conversation/ui/bubbles/inline_text_body.h"
#include "conversation/ui/bubbles/link_fallback_card.h"
#include "conversation/ui/bubbles/link_preview_card.h"
#include "conversation/ui/bubbles/reactions_row.h"
#include "conversation/ui/bubbles/reply_quote.h"
#include "conversation/ui/bubbles/rich_text_view.h"
#include "media/media_routes.h"
#include "core/app/locale_provider.h"
#include "core/app/screen_registry.h"
#include "core/app/core_routes.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/cache/link_preview_service.h"
#include "core/cache/network_image_cache.h"
#include "core/net/api_client.h"
#include "core/net/json_util.h"
#include "core/net/server_config.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/haptics.h"
#include "platform/url_launcher.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <cmath>

namespace {

const QMargins kPadding(14, 10, 14, 10);
constexpr double kSenderSize = 12.5;
// Separates the sender line from the reply quote under it.
constexpr int kSenderGap = 4;
constexpr int kPartGap = 6;
constexpr int kChipGap = 6;
constexpr int kPreviewGap = 8;
constexpr int kInstantViewGap = 6;
constexpr double kChipTextSize = 11.5;
constexpr int kChipPadX = 8;
constexpr int kChipPadY = 5;
constexpr double kChipIcon = 14;
constexpr double kChipArrow = 12;
constexpr int kChipRadius = 12;
// Between the link icon, the label and the arrow.
constexpr int kChipIconGap = 4;
// The narrowest a chip's label is cut to.
constexpr double kChipMinLabel = 10.0;
// The padding lies inside the filled code box, the margin outside it, above and below only.
constexpr int kCodePad = 10;
constexpr int kCodeMargin = 4;
constexpr int kCodeRadius = 8;
// The code box's monospace is this much smaller than the text.
constexpr double kCodeFontShrink = 1.5;
constexpr double kInstantViewTextSize = 11;
constexpr int kInstantViewPadX = 12;
constexpr int kInstantViewPadY = 6;
constexpr int kInstantViewIcon = 14;
constexpr int kInstantViewIconGap = 6;
constexpr int kInstantViewRadius = 10;

// Square brackets are left out, so an address standing inside a Markdown label ends before the
// closing bracket.
const QString kLinkChars = QStringLiteral(R"([^\s<>"{}|\^~\[\]\\]+)");

const QRegularExpression &jsonBlockPattern()
{
    // The capture is lazy and ends at the first closing fence, so two blocks in one message give
    // two matches. A block that is never closed does not match and stays in the Markdown text.
    static const QRegularExpression pattern(
        QStringLiteral(R"(```json\s*([\s\S]*?)\s*```)"), QRegularExpression::MultilineOption);
    return pattern;
}

// A mention starts the text or follows a character that cannot end a word
// (the "@" of "anna@mail.example" is an address's, also after a Cyrillic
// letter or a combining mark); its handle runs as far as it can, and one
// already written as "[@handle]" stays as it is.
const QRegularExpression &mentionPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((?<![\p{L}\p{M}\p{N}_\[])@([a-zA-Z0-9_]++)(?!\]))"));
    return pattern;
}

const QRegularExpression &bareLinkPattern()
{
    // The two lookbehinds refuse a match that begins right after "](" or "[", where Markdown link
    // syntax already surrounds the address and wrapping it again would nest links.
    static const QRegularExpression pattern(
        QStringLiteral(R"((?<!\]\()(?<!\[)(https?://%1|www\.%1))").arg(kLinkChars),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Where the text holds link addresses: a Markdown link's target and bare
// web addresses. A mention never starts inside one.
QList<QPair<qsizetype, qsizetype>> linkAddresses(const QString &text)
{
    static const QRegularExpression target(QStringLiteral(R"(\]\(([^()\s]*)\))"));
    QList<QPair<qsizetype, qsizetype>> spans;
    for (auto it = target.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Ranges are half open, from the first character to one past the last. Targets come first
        // and bare addresses after them, so the list is neither sorted nor free of overlaps;
        // markup() only tests for membership.
        spans.append({ match.capturedStart(1), match.capturedEnd(1) });
    }
    for (auto it = bareLinkPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        spans.append({ match.capturedStart(), match.capturedEnd() });
    }
    return spans;
}

// Every match replaced by what `make` builds from it.
QString replaceAll(const QString &text, const QRegularExpression &pattern,
    const std::function<QString(const QRegularExpressionMatch &)> &make)
{
    // Matches are sought in the original text, so what `make` returns is not searched again, and
    // the offsets it sees are those of `text`. markup() relies on this to compare mentions with
    // the address ranges.
    QString out;
    qsizetype last = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += text.mid(last, match.capturedStart() - last);
        out += make(match);
        last = match.capturedEnd();
    }
    out += text.mid(last);
    return out;
}

bool isCodeBlock(const QTextBlock &block)
{
    // Either property is enough, and only its presence counts: a block whose language is empty is
    // still a code block.
    const QTextBlockFormat format = block.blockFormat();
    return format.hasProperty(QTextFormat::BlockCodeFence)
        || format.hasProperty(QTextFormat::BlockCodeLanguage);
}

bool isFixedPitch(const QTextCharFormat &format)
{
    // The flag decides first; failing that, a family name such as "DejaVu Sans Mono" does.
    // buildMarkup() uses this to recognise inline code.
    if (format.fontFixedPitch())
        return true;
    const QStringList families = format.fontFamilies().toStringList();
    return std::any_of(families.cbegin(), families.cend(), [](const QString &family) {
        return family.contains(QLatin1String("mono"), Qt::CaseInsensitive)
            || family.contains(QLatin1String("courier"), Qt::CaseInsensitive);
    });
}

QRect toRect(const QRectF &rect)
{
    // Rounds outward, so a tap area covers its whole anchor: a span from 1.6 to 4.2 becomes 1 to
    // 5.
    return rect.toAlignedRect();
}

} // namespace

// A laid out text bubble: pieces painted in order, in bubble coordinates.
struct TextBubble::TextLayout : MessageBubble::Layout
{
    // Empty at first because a frame needs its style; layout() fills it before anything else, and
    // place() and paintLayout() use it without a check.
    std::optional<BubbleFrame> frame;
    QRect frameRect;
    // Each closure carries its own rectangle and shares ownership of its content, so it can run
    // after the pieces are gone.
    std::vector<std::function<void(QPainter &)>> painters;
    // The same document as m_rich, set only for a message with rich text. When it is null,
    // painting sets no selection and dragEvent() ignores the mouse.
    std::shared_ptr<BubbleDocument> rich;
    // Subtracted from a mouse position to turn bubble coordinates into those of the text.
    QPoint richOrigin;
    // The link whose page is asked for when painted: none once its card shows.
    QString previewToFetch;
};

TextBubble::TextBubble(BubbleInputs inputs, std::optional<BubbleServices> services)
    : MessageBubble(std::move(inputs))
    , m_services(std::move(services))
    , m_watcher(std::make_unique<QObject>())
{
    // The parameter hides the method of the same name and has been moved from by now, hence the
    // explicit this.
    const std::optional<BubbleServices> reach = this->services();
    if (!reach)
        return;
    // The lambdas hold a bare this. With m_watcher as context object the connections end when the
    // bubble destroys it, so no signal reaches a dead bubble. Ready and failed share one handler,
    // which asks the service for the state itself.
    auto page = [this](const QString &url) { previewChanged(url); };
    QObject::connect(&reach->linkPreviews, &LinkPreviewService::previewReady, m_watcher.get(), page);
    QObject::connect(&reach->linkPreviews, &LinkPreviewService::previewFailed, m_watcher.get(), page);
    auto picture = [this](const QString &url) {
        // The card is laid out from the page's data, and its picture is looked up at each paint,
        // so an arriving or failing picture matters only to the card that shows it.
        if (m_previewCardShown && url == m_previewPicture)
            changed(false);
    };
    QObject::connect(&reach->images, &NetworkImageCache::imageLoaded, m_watcher.get(), picture);
    QObject::connect(&reach->images, &NetworkImageCache::imageFailed, m_watcher.get(), picture);
}

TextBubble::~TextBubble() = default;

std::optional<BubbleServices> TextBubble::services() const
{
    // Services handed to the constructor win over those of the chat. With neither there is no
    // network, locale or launcher, and each caller must cope with the empty result.
    if (m_services)
        return m_services;
    if (inputs().chat)
        return BubbleServices(inputs().chat->context());
    return std::nullopt;
}

void TextBubble::previewChanged(const QString &url)
{
    const std::optional<BubbleServices> reach = services();
    // The service signals for any address; only the one addPreview() last recorded concerns this
    // bubble.
    if (url != m_previewUrl || !reach)
        return;
    // Compared with what the layout shows: ready with the fallback on screen calls for a change,
    // while ready with the card, or failed with the fallback, does not.
    const bool ready = reach->linkPreviews.state(url, kPreviewMaxAge) == LinkPreviewService::State::Ready;
    // A failure leaves the fallback card that shows already.
    if (ready == m_previewCardShown)
        return;
    changed(true);
}

bool TextBubble::hasRichText(const ChatMessage &message)
{
    const std::optional<QString> rich = message.richText();
    // The text "null" is a JSON null kept as a string. Such a message goes the way of plain text,
    // through splitBody().
    return rich && !rich->isEmpty() && *rich != QLatin1String("null");
}

QList<TextBubble::BodyPart> TextBubble::splitBody(const QString &plainText)
{
    // Parts keep the order of the text: "Hi", a fenced json object with a "type", then "bye" gives
    // markdown, botCard, markdown. Empty text gives no parts.
    QList<BodyPart> parts;
    const auto addText = [&](const QString &stretch) {
        const QString trimmed = stretch.trimmed();
        // Stretches of white space alone are dropped, so a blank line between two json blocks adds
        // no empty part with a gap of its own.
        if (!trimmed.isEmpty())
            parts.append({ BodyPart::Kind::markdown, trimmed });
    };
    qsizetype last = 0;
    for (auto it = jsonBlockPattern().globalMatch(plainText); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        addText(plainText.mid(last, match.capturedStart() - last));
        const QString content = match.captured(1).trimmed();
        QJsonParseError error {};
        const QJsonDocument document = QJsonDocument::fromJson(content.toUtf8(), &error);
        // A card needs valid JSON, an object at the top and a "type" key of whatever value. The
        // rest, broken JSON included, is shown as code.
        const bool card = error.error == QJsonParseError::NoError && document.isObject()
            && document.object().contains(QLatin1String("type"));
        parts.append({ card ? BodyPart::Kind::botCard : BodyPart::Kind::jsonBlock, content });
        last = match.capturedEnd();
    }
    addText(plainText.mid(last));
    return parts;
}

QString TextBubble::markup(const QString &text)
{
    // Measured on the untouched text, which is also what the mention pass matches against. The
    // pass shifts all offsets, so these ranges must not be used after it.
    const QList<QPair<qsizetype, qsizetype>> addresses = linkAddresses(text);
    const QString mentions = replaceAll(text, mentionPattern(), [&](const QRegularExpressionMatch &m) {
        const qsizetype at = m.capturedStart();
        const bool inAddress = std::any_of(addresses.cbegin(), addresses.cend(),
            [at](const QPair<qsizetype, qsizetype> &span) { return at >= span.first && at < span.second; });
        // "@anna" becomes "[@anna](user:anna)", while the same characters inside an address stay
        // as they are, or the address would be torn apart.
        return inAddress ? m.captured(0) : QStringLiteral("[%1](user:%2)").arg(m.captured(0), m.captured(1));
    });
    return replaceAll(mentions, bareLinkPattern(), [](const QRegularExpressionMatch &m) {
        const QString link = m.captured(0);
        const QString target = link.startsWith(QLatin1String("www."), Qt::CaseInsensitive)
            ? QStringLiteral("https://") + link
            : link;
        return QStringLiteral("[%1](%2)").arg(link, target);
    });
}

std::unique_ptr<QTextDocument> TextBubble::buildMarkup(
    const QString &text, bool isMe, double fontSize, const ColorScheme &scheme)
{
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(BubbleText::font(fontSize));
    document->setDocumentMargin(0);
    // GitHub's dialect without its autolinks (the markup makes the links) and
    // without raw HTML, which then shows as the text it is.
    const auto features = QTextDocument::MarkdownFeatures(QTextDocument::MarkdownNoHTML
        | (QTextDocument::MarkdownDialectGitHub & ~QTextDocument::MarkdownFeature(0x0E00)));
    // The text passes through markup() first, because with autolinks switched off only explicit
    // Markdown links become anchors.
    document->setMarkdown(markup(text), features);
    BubbleDocument::dropImages(*document);

    const QColor codeText = isMe ? QColor(Qt::white) : scheme.primary;
    const QFont mono = BubbleText::monospace(fontSize - 1.5);

    QTextCursor cursor(document.get());
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // setBlockFormat() replaces the whole format, so the block's own is copied and changed.
        // That keeps list and heading settings, and the code properties isCodeBlock() reads again
        // below.
        QTextBlockFormat blockFormat = block.blockFormat();
        blockFormat.setLineHeight(InlineTextBody::kLineHeightPercent, QTextBlockFormat::ProportionalHeight);
        if (isCodeBlock(block)) {
            blockFormat.setLeftMargin(10);
            blockFormat.setRightMargin(10);
        }
        cursor.setPosition(block.position());
        cursor.setBlockFormat(blockFormat);

        const bool codeBlock = isCodeBlock(block);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            // The order matters. A link inside code is styled as a link, and block code is caught
            // before the fixed pitch test, which it could also pass and so be styled as inline
            // code.
            if (format.isAnchor()) {
                InlineTextBody::styleLink(format, isMe, scheme);
            } else if (codeBlock) {
                format.setFont(mono);
                format.setForeground(codeText);
            } else if (isFixedPitch(format)) {
                InlineTextBody::styleCode(format, isMe, fontSize, scheme);
            } else {
                // Ordinary text keeps what the Markdown reader gave it, bold and italic included.
                continue;
            }
            cursor.setPosition(fragment.position());
            // Selects just this fragment, so that the format set next reaches no neighbouring
            // text.
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
    return document;
}

QString TextBubble::jsonBlockText(const QString &json)
{
    // Puts back the fence that splitBody() took off, around content that was trimmed there.
    return QStringLiteral("```json\n") + json + QStringLiteral("\n```");
}

QString TextBubble::serverOrigin() const
{
    const std::optional<BubbleServices> reach = services();
    return reach ? reach->server.originText() : QString();
}

QStringList TextBubble::links() const
{
    const ChatMessage &message = inputs().message;
    return MessageLinks(serverOrigin()).extractLinks(message.text(), message.richText());
}

QString TextBubble::selectedText() const
{
    // A negative position means that nothing is selected. Only rich text can be selected, so a
    // bubble made from plain text returns an empty string.
    if (!m_rich || m_selAnchor < 0 || m_selPos < 0)
        return {};
    return m_rich->textBetween(m_selAnchor, m_selPos);
}

// One section of the content, placed top down at x = 0 of the content. The
// content's width is known only when every section is laid out, so a piece
// records how to paint itself and where its controls lie given its final
// rectangle.
struct TextBubble::Piece
{
    // The wanted size: place() may cut the width to the content, but takes the height as it is.
    QSize size;
    // Takes the content's final width whatever its own, and by that stretches the bubble to the
    // widest allowed.
    bool fullWidth = false;
    int gapAbove = 0;
    // Must be set, since place() wraps it unchecked; `controls` may stay empty for a piece without
    // tap targets.
    std::function<void(QPainter &, const QRect &)> paint;
    std::function<QList<BubbleControl>(const QRect &)> controls;
    // Tells place() to record this piece's corner as richOrigin.
    bool isRich = false;
};

// What the section builders share while one layout is made.
struct TextBubble::Sections
{
    // A reference, valid because Sections lives only inside layout(), which owns the object.
    TextLayout &built;
    int maxContent = 0;
    QColor main;
    std::vector<Piece> pieces;

    // Nothing stands above the first piece, so its gap falls away and it starts at the top of the
    // content.
    int gapAbove(int gap) const { return pieces.empty() ? 0 : gap; }
};

namespace {

// A tap target of the bubble over one piece's rectangle.
QList<BubbleControl> controlOver(
    BubbleControl::Kind kind, const QRect &rect, const QString &target = {}, qint64 id = 0)
{
    BubbleControl control;
    control.kind = kind;
    control.rect = rect;
    control.target = target;
    control.id = id;
    // A list of one, so that it can be returned as a piece's controls or appended to a longer
    // list.
    return { control };
}

} // namespace

// Serves both BubbleDocument and InlineTextBody; a type used here needs layout(), paint() and
// anchors(). The two closures share the document and so keep it alive as long as either exists.
template <typename Document>
TextBubble::Piece TextBubble::textPiece(std::shared_ptr<Document> document, int maxContent)
{
    const QSizeF size = document->layout(maxContent);
    TextBubble::Piece piece;
    // Rounded up, so that no fraction of a pixel is cut off: 120.3 becomes 121.
    piece.size = QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
    piece.paint = [document](QPainter &p, const QRect &r) { document->paint(p, r.topLeft()); };
    piece.controls = [document](const QRect &r) {
        QList<BubbleControl> controls;
        // Anchors are relative to the document and are moved by the piece's final corner, known
        // only when place() calls this.
        for (const BubbleDocument::Anchor &anchor : document->anchors())
            controls += controlOver(
                BubbleControl::Kind::link, toRect(anchor.rect.translated(r.topLeft())), anchor.href);
        return controls;
    };
    return piece;
}

TextBubble::Piece TextBubble::documentPiece(
    std::shared_ptr<BubbleDocument> document, const QColor &main, const QColor &codeFill, int maxContent)
{
    document->setColours(main, codeFill);
    return textPiece(std::move(document), maxContent);
}

std::unique_ptr<MessageBubble::Layout> TextBubble::layout(int limit) const
{
    const BubbleInputs &in = inputs();
    auto built = std::make_unique<TextLayout>();
    // Comes first because the frame's padding decides how much of the limit is left for the
    // content, and every section is laid out to that width.
    built->frame.emplace(BubbleStyle::forMessage(in.isMe, in.tail, in.scheme), kPadding);
    Sections sections { *built, built->frame->contentWidth(limit), BubbleText::mainColour(in.isMe, in.scheme),
        {} };

    // The order of these calls is the order on screen. The footer must stay last, since place()
    // takes the last piece for it.
    addSenderLine(sections);
    addReplyQuote(sections);
    addBody(sections);
    const QStringList links
        = MessageLinks(serverOrigin()).extractLinks(in.message.text(), in.message.richText());
    // Every link gets a chip, but only the first one a preview and an Instant View button.
    if (!links.isEmpty()) {
        addLinkChips(sections, links);
        addPreview(sections, links.first());
        addInstantView(sections, links.first());
    }
    addFooter(sections);
    place(sections, limit);
    return built;
}

void TextBubble::addSenderLine(Sections &sections) const
{
    // In groups, on the first message of a run.
    const BubbleInputs &in = inputs();
    if (!in.chat || !in.chat->isGroup() || !in.firstOfRun)
        return;
    const QString name = in.message.senderName();
    const QString shown = name.isEmpty() ? QStringLiteral("Участник") : name;
    // Other senders' colour comes from the real name, even when it is empty and the substitute is
    // shown.
    const QColor colour = in.isMe ? withOpacity(Qt::white, 0.9) : BubbleText::senderColour(name, in.scheme);
    const QFont font = BubbleText::font(kSenderSize, true);
    const QStringList lines = BubbleText::fitLines(shown, font, sections.maxContent, 1);
    const QFontMetricsF metrics(font);
    Piece piece;
    // value(0) yields an empty string if no line came back, which gives a width of zero instead of
    // an access out of range.
    piece.size
        = QSize(int(std::ceil(metrics.horizontalAdvance(lines.value(0)))), int(std::ceil(metrics.height())));
    piece.paint = [lines, font, colour](
                      QPainter &p, const QRect &r) { BubbleText::drawLines(p, r, lines, font, colour); };
    sections.pieces.push_back(std::move(piece));
}

void TextBubble::addReplyQuote(Sections &sections) const
{
    // Only when its target is listed.
    const BubbleInputs &in = inputs();
    const std::optional<ChatMessage> target = ReplyQuote::findTarget(in.message, in.chat, in.findMessage);
    if (!target)
        return;
    const std::optional<BubbleServices> reach = services();
    // Without services the hint is empty; it matters only for a quoted message that lacks a sender
    // name.
    const QString hint = reach ? reach->locale.translate(QStringLiteral("message_hint")) : QString();
    auto quote = std::make_shared<ReplyQuote>(*target, in.isMe, in.chat->myId(), hint, in.scheme);
    Piece piece;
    piece.size = quote->layout(sections.maxContent);
    piece.gapAbove = sections.gapAbove(kSenderGap);
    piece.paint = [quote](QPainter &p, const QRect &r) { quote->paint(p, r); };
    piece.controls = [quote](const QRect &r) {
        return controlOver(BubbleControl::Kind::quote, r, QString(), quote->targetId());
    };
    sections.pieces.push_back(std::move(piece));
}

void TextBubble::addBody(Sections &sections) const
{
    const BubbleInputs &in = inputs();
    const ChatMessage &message = in.message;
    // Rich text takes precedence, and the plain text is then passed along merely as its fallback.
    if (hasRichText(message)) {
        const RichTextView view(*message.richText(), message.text(), in.isMe, in.fontSize, in.scheme);
        // Shared by the bubble, where selectedText() reads it, and by the layout, which paints it
        // and finds mouse positions in it. Both must refer to the same document for the selection
        // to fit.
        m_rich = std::make_shared<BubbleDocument>(view.buildDocument());
        Piece piece = documentPiece(m_rich, sections.main, QColor(), sections.maxContent);
        piece.gapAbove = sections.gapAbove(ReplyQuote::kGapBelow);
        piece.isRich = true;
        sections.built.rich = m_rich;
        sections.pieces.push_back(std::move(piece));
        return;
    }
    // Drops a document from an earlier layout, which selectedText() would otherwise still read.
    m_rich.reset();
    for (const BodyPart &part : splitBody(message.text())) {
        Piece piece;
        switch (part.kind) {
        case BodyPart::Kind::markdown:
            piece = markdownPiece(part.text, sections);
            break;
        case BodyPart::Kind::jsonBlock:
            piece = codeBoxPiece(part.text, sections.maxContent);
            break;
        case BodyPart::Kind::botCard: {
            auto card = std::make_shared<BotUiCard::TextCard>(
                part.text, QString(), BubbleStatus::none, in.isMe, in.fontSize, in.scheme);
            piece.size = card->layout(sections.maxContent);
            piece.paint = [card](QPainter &p, const QRect &r) { card->paint(p, r); };
            break;
        }
        }
        // Set after the switch, because each case may assign a whole new Piece and would wipe out
        // an earlier value.
        piece.gapAbove = sections.gapAbove(kPartGap);
        sections.pieces.push_back(std::move(piece));
    }
}

TextBubble::Piece TextBubble::markdownPiece(const QString &text, const Sections &sections) const
{
    const BubbleInputs &in = inputs();
    // Most messages are one plain paragraph: laid out directly, at a
    // fraction of what Qt's Markdown reader and a document cost.
    if (const std::optional<InlineMarkdown> paragraph = InlineMarkdown::read(markup(text))) {
        auto body = std::make_shared<InlineTextBody>(*paragraph, in.isMe, in.fontSize, in.scheme);
        body->setTextColour(sections.main);
        return textPiece(std::move(body), sections.maxContent);
    }
    // Reached for text the inline reader declines; buildMarkup() applies markup() itself, so it
    // gets the raw text.
    const QColor codeBlockFill
        = in.isMe ? withOpacity(Qt::white, 0.1) : withOpacity(in.scheme.surfaceContainerHighest, 0.2);
    return documentPiece(std::make_shared<BubbleDocument>(buildMarkup(text, in.isMe, in.fontSize, in.scheme)),
        sections.main, codeBlockFill, sections.maxContent);
}

TextBubble::Piece TextBubble::codeBoxPiece(const QString &json, int maxContent) const
{
    const BubbleInputs &in = inputs();
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(BubbleText::monospace(in.fontSize - kCodeFontShrink));
    QTextOption option;
    // JSON can hold long strings without spaces. They break inside a word when they must, so they
    // stay within the box.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(option);
    document->setPlainText(jsonBlockText(json));
    auto code = std::make_shared<BubbleDocument>(std::move(document));
    code->setColours(in.isMe ? in.scheme.onPrimaryContainer : in.scheme.onSurface, QColor());
    // Padding is taken off both sides, so 300 leaves 280 for the text. The lower bound keeps the
    // width positive in a very narrow bubble.
    const QSizeF size = code->layout(std::max(1, maxContent - 2 * kCodePad));
    const QColor fill = in.isMe ? withOpacity(in.scheme.primary, 0.12)
                                : withOpacity(in.scheme.surfaceContainerHighest, 0.35);
    Piece piece;
    // A text of 200 by 50 gives 220 by 78: 20 of padding each way, plus 8 of margin in the height.
    piece.size = QSize(int(std::ceil(size.width())) + 2 * kCodePad,
        int(std::ceil(size.height())) + 2 * kCodePad + 2 * kCodeMargin);
    piece.paint = [code, fill](QPainter &p, const QRect &r) {
        // The margin counts in the piece's size but stays unfilled, so the fill starts 4 below the
        // rectangle's top and ends 4 above its bottom.
        const QRect box = r.adjusted(0, kCodeMargin, 0, -kCodeMargin);
        QPainterPath path;
        path.addRoundedRect(box, kCodeRadius, kCodeRadius);
        p.fillPath(path, fill);
        code->paint(p, box.topLeft() + QPoint(kCodePad, kCodePad));
    };
    return piece;
}

void TextBubble::addLinkChips(Sections &sections, const QStringList &links) const
{
    const BubbleInputs &in = inputs();
    const int maxContent = sections.maxContent;
    const QColor chipText = BubbleText::linkColour(in.isMe, in.scheme);
    const QColor chipFill = BubbleText::linkBackground(in.isMe, in.scheme, 0.22);
    const QFont chipFont = [] {
        QFont font = BubbleText::font(kChipTextSize, true);
        font.setUnderline(true);
        return font;
    }();
    const QFontMetricsF metrics(chipFont);
    struct Chip
    {
        QString link, label;
        QRect rect;
    };
    // Shared because painting and tap targets both read the same rectangles, kept relative to the
    // row's corner.
    auto chips = std::make_shared<QList<Chip>>();
    int x = 0, y = 0, rowHeight = 0, used = 0;
    // The taller of text and icon plus padding: a font height of 12.6 loses to the icon's 14 and
    // gives 24.
    const int chipHeight = int(std::ceil(std::max(metrics.height(), kChipIcon))) + 2 * kChipPadY;
    // Padding, the link icon, the gaps around the label and the arrow.
    const double chrome = kChipPadX * 2 + kChipIcon + kChipIconGap + kChipIconGap + kChipArrow;
    for (const QString &link : links) {
        // The spare pixel makes up for the half pixel that painting takes off each side. The sum
        // above is 50, so with 240 available a label of 300 is cut to 190. In a very narrow bubble
        // the label still keeps 10, and the chip may then exceed the content.
        const double textWidth = std::min(metrics.horizontalAdvance(MessageLinks::chipLabel(link)) + 1,
            std::max(kChipMinLabel, maxContent - chrome));
        const QString label = metrics.elidedText(MessageLinks::chipLabel(link), Qt::ElideRight, textWidth);
        const int w = int(std::ceil(chrome + textWidth));
        // Chips of 100 in a width of 240 start at 0 and 106; the third would end at 312 and moves
        // to a new row. The test for x > 0 keeps a chip that is too wide from leaving an empty row
        // before it.
        if (x > 0 && x + w > maxContent) {
            x = 0;
            y += rowHeight + kChipGap;
            rowHeight = 0;
        }
        BubbleText::prepareLine(label, chipFont);
        chips->append({ link, label, QRect(x, y, w, chipHeight) });
        x += w + kChipGap;
        // QRect::right() is the last pixel inside, so one is added to get the width. The widest
        // row decides the size of the piece.
        used = std::max(used, chips->last().rect.right() + 1);
        rowHeight = std::max(rowHeight, chipHeight);
    }
    Piece row;
    row.size = QSize(used, y + rowHeight);
    row.gapAbove = kChipGap;
    row.paint = [chips, chipFont, chipText, chipFill](QPainter &p, const QRect &r) {
        for (const Chip &chip : *chips) {
            // The half pixel inset puts the one pixel outline on pixel centres, where it is drawn
            // sharp.
            const QRectF box = QRectF(chip.rect.translated(r.topLeft())).adjusted(0.5, 0.5, -0.5, -0.5);
            QPainterPath path;
            path.addRoundedRect(box, kChipRadius, kChipRadius);
            p.fillPath(path, chipFill);
            p.setPen(QPen(withOpacity(chipText, 0.4), 1));
            p.drawPath(path);
            double cx = box.left() + kChipPadX;
            const double cy = box.center().y();
            BubbleText::drawIcon(
                p, QRectF(cx, cy - kChipIcon / 2, kChipIcon, kChipIcon), MaterialIcons::link, chipText);
            cx += kChipIcon + kChipIconGap;
            // Ends before the gap, the arrow and the right padding, mirroring how they were
            // counted into the chip's width.
            const double textRight = box.right() - kChipPadX - kChipArrow - kChipIconGap;
            p.setFont(chipFont);
            p.setPen(chipText);
            BubbleText::drawLine(p, QRectF(cx, box.top(), textRight - cx, box.height()),
                Qt::AlignLeft | Qt::AlignVCenter, chip.label);
            BubbleText::drawIcon(p,
                QRectF(box.right() - kChipPadX - kChipArrow, cy - kChipArrow / 2, kChipArrow, kChipArrow),
                MaterialIcons::openInNew, chipText);
        }
    };
    row.controls = [chips](const QRect &r) {
        QList<BubbleControl> controls;
        for (const Chip &chip : *chips)
            controls += controlOver(BubbleControl::Kind::chip, chip.rect.translated(r.topLeft()), chip.link);
        return controls;
    };
    sections.pieces.push_back(std::move(row));
}

void TextBubble::addPreview(Sections &sections, const QString &link) const
{
    // The page's card, once its preview is at hand; until then, and for a
    // page that gives none, the fallback card.
    const BubbleInputs &in = inputs();
    std::optional<LinkPreview> page;
    const std::optional<BubbleServices> reach = services();
    NetworkImageCache *images = reach ? &reach->images : nullptr;
    // Looks only at what is cached. Asking for the page is left to paintLayout(), so laying out a
    // bubble that is never shown costs no request.
    if (reach)
        page = reach->linkPreviews.cached(link, kPreviewMaxAge);
    // These three members record what this layout shows; previewChanged() and the picture handler
    // compare incoming signals with them.
    m_previewUrl = link;
    m_previewCardShown = page.has_value();
    // The fallback card has no picture, so one from an earlier layout must not keep matching.
    m_previewPicture.clear();
    Piece preview;
    preview.fullWidth = true;
    preview.gapAbove = kPreviewGap;
    if (page) {
        auto card = std::make_shared<LinkPreviewCard>(*page, in.isMe, in.scheme);
        preview.size = card->layout(sections.maxContent);
        m_previewPicture = card->hasPicture() ? page->imageUrl : QString();
        const QSize display
            = LinkPreviewCard::pictureDisplaySize(qGuiApp ? qGuiApp->devicePixelRatio() : 1.0);
        // `images` cannot be null here: a page is found only when there are services.
        preview.paint = [card, images, display](QPainter &p, const QRect &r) {
            QImage picture;
            if (card->hasPicture()) {
                const QString &url = card->preview().imageUrl;
                picture = images->peek(url, display);
                // A picture not yet held is asked for while painting, and its arrival brings a
                // repaint through the handler set in the constructor. One that has failed is not
                // asked for again.
                if (picture.isNull() && !images->hasFailed(url))
                    images->request(url, display);
            }
            card->paint(p, r, picture);
        };
    } else {
        auto card = std::make_shared<LinkFallbackCard>(link, in.isMe, in.scheme);
        preview.size = card->layout(sections.maxContent);
        preview.paint = [card](QPainter &p, const QRect &r) { card->paint(p, r); };
        // Without services there is nothing to fetch the page with, and the fallback card stays.
        if (reach)
            sections.built.previewToFetch = link;
    }
    preview.controls = [link](const QRect &r) { return controlOver(BubbleControl::Kind::preview, r, link); };
    sections.pieces.push_back(std::move(preview));
}

void TextBubble::addInstantView(Sections &sections, const QString &link) const
{
    const BubbleInputs &in = inputs();
    const QFont ivFont = BubbleText::font(kInstantViewTextSize, true);
    const QString ivText = QStringLiteral("Instant View");
    const QFontMetricsF ivMetrics(ivFont);
    // Padding, the flash icon and its gap before the text, padding.
    constexpr int chrome = kInstantViewPadX + kInstantViewIcon + kInstantViewIconGap + kInstantViewPadX;
    Piece instant;
    // The sum above is 44, so a text 66 wide makes a button of 110.
    instant.size = QSize(int(std::ceil(ivMetrics.horizontalAdvance(ivText))) + chrome,
        int(std::ceil(ivMetrics.height())) + 2 * kInstantViewPadY);
    instant.gapAbove = kInstantViewGap;
    const QColor ivColour = in.isMe ? QColor(Qt::white) : in.scheme.primary;
    const QColor ivFill = in.isMe ? withOpacity(Qt::black, 0.2) : withOpacity(in.scheme.primary, 0.1);
    instant.paint = [ivFont, ivText, ivColour, ivFill](QPainter &p, const QRect &r) {
        QPainterPath path;
        path.addRoundedRect(r, kInstantViewRadius, kInstantViewRadius);
        p.fillPath(path, ivFill);
        BubbleText::drawIcon(p,
            QRectF(r.left() + kInstantViewPadX, r.center().y() - kInstantViewIcon / 2, kInstantViewIcon,
                kInstantViewIcon),
            MaterialIcons::flashOn, ivColour);
        p.setFont(ivFont);
        p.setPen(ivColour);
        const int textLeft = kInstantViewPadX + kInstantViewIcon + kInstantViewIconGap;
        // The text starts 32 in, after padding, icon and gap. Taking off all 44 leaves the right
        // padding of 12 free.
        BubbleText::drawLine(p, QRectF(r.left() + textLeft, r.top(), r.width() - chrome, r.height()),
            Qt::AlignLeft | Qt::AlignVCenter, ivText);
    };
    instant.controls
        = [link](const QRect &r) { return controlOver(BubbleControl::Kind::instantView, r, link); };
    sections.pieces.push_back(std::move(instant));
}

void TextBubble::addFooter(Sections &sections) const
{
    // Always last: place() puts it against the end of the bubble.
    auto footer = std::make_shared<BubbleFooter>(inputs());
    Piece piece;
    piece.size = footer->size();
    piece.gapAbove = BubbleFooter::kGapAbove;
    piece.paint = [footer](QPainter &p, const QRect &r) { footer->paint(p, r); };
    sections.pieces.push_back(std::move(piece));
}

void TextBubble::place(Sections &sections, int limit) const
{
    const BubbleInputs &in = inputs();
    TextLayout &built = sections.built;
    const BubbleFrame &frame = *built.frame;
    const int maxContent = sections.maxContent;
    const std::vector<Piece> &pieces = sections.pieces;
    int contentWidth = 0;
    int contentHeight = 0;
    // First pass: the widest piece sets the content's width and the heights and gaps add up.
    // Pieces of 180 and 60 give 180, but one full width piece gives the maximum.
    for (const Piece &piece : pieces) {
        contentWidth = std::max(contentWidth, piece.fullWidth ? maxContent : piece.size.width());
        contentHeight += piece.gapAbove + piece.size.height();
    }
    // A piece may be wider than allowed, as a chip row with its minimum label can be; the bubble
    // does not grow with it.
    contentWidth = std::min(contentWidth, maxContent);
    const QSize outer = frame.outerSize({ contentWidth, contentHeight });

    // Reactions under the outline; a row wider than an own bubble keeps the
    // bubble against the right.
    const QStringList values = ReactionsRow::values(in.message);
    std::shared_ptr<ReactionsRow> reactions;
    QSize reactionsSize;
    if (!values.isEmpty()) {
        reactions = std::make_shared<ReactionsRow>(values, in.scheme);
        reactionsSize = reactions->layout(std::max(1, limit - 2 * ReactionsRow::kMargin));
    }
    // The widget must hold both the bubble and the reactions with their margins, whichever is
    // wider.
    const int width
        = std::max(outer.width(), reactions ? reactionsSize.width() + 2 * ReactionsRow::kMargin : 0);
    // With a bubble of 100 and reactions taking 140, an own bubble moves right by 40; another
    // person's stays at 0.
    const int shift = in.isMe ? width - outer.width() : 0;

    built.frameRect = QRect(QPoint(shift, 0), outer);
    const QRect content = frame.contentRect(built.frameRect);
    int y = content.top();
    // Second pass: with the width settled, each piece gets its final rectangle, and its painter
    // and controls are bound to it.
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece &piece = pieces[i];
        const bool isFooter = i + 1 == pieces.size();
        y += piece.gapAbove;
        const int w = piece.fullWidth ? content.width() : std::min(piece.size.width(), content.width());
        // Parts lie against the sender's side (own: the end); the footer
        // paints itself against the end of the whole content width.
        const int x = in.isMe ? content.right() + 1 - w : content.left();
        const QRect rect = isFooter ? QRect(content.left(), y, content.width(), piece.size.height())
                                    : QRect(x, y, w, piece.size.height());
        // Copies the paint function and the rectangle, because the pieces are gone once layout()
        // returns.
        built.painters.push_back([paint = piece.paint, rect](QPainter &p) { paint(p, rect); });
        if (piece.controls)
            built.controls.append(piece.controls(rect));
        if (piece.isRich)
            built.richOrigin = rect.topLeft();
        y += piece.size.height();
    }
    int height = outer.height();
    if (reactions) {
        // Own reactions are measured from the right edge, the others' from the left, each at the
        // same margin.
        const int x = in.isMe ? width - ReactionsRow::kMargin - reactionsSize.width() : ReactionsRow::kMargin;
        const QPoint at(x, outer.height() + ReactionsRow::kMargin);
        height = at.y() + reactionsSize.height();
        built.painters.push_back([reactions, at](QPainter &p) { reactions->paint(p, at); });
    }
    built.size = QSize(width, height);
}

void TextBubble::paintLayout(QPainter &painter, const Layout &base) const
{
    // Valid because layout() of this class creates nothing but TextLayout objects.
    const auto &built = static_cast<const TextLayout &>(base);
    // Shown at last: the page is worth fetching. The component keeps its
    // answer (a failure too) for a day, so this asks once.
    if (const std::optional<BubbleServices> reach = services(); reach && !built.previewToFetch.isEmpty())
        reach->linkPreviews.request(built.previewToFetch, kPreviewMaxAge);
    built.frame->paint(painter, built.frameRect);
    if (built.rich) {
        // After a plain click both ends are equal, which counts as no selection. The empty range
        // from 0 to 0 then clears what an earlier paint set, and this must happen before the
        // painters draw the text.
        const bool selected = m_selAnchor >= 0 && m_selPos >= 0 && m_selAnchor != m_selPos;
        built.rich->setSelection(selected ? m_selAnchor : 0, selected ? m_selPos : 0,
            withOpacity(inputs().isMe ? QColor(Qt::white) : inputs().scheme.primary, 0.3));
    }
    for (const auto &paint : built.painters)
        paint(painter);
}

void TextBubble::onReplyQuoteTap()
{
    // Looked up anew at the tap instead of taking the control's id, so a target no longer found
    // makes the tap do nothing.
    const std::optional<ChatMessage> target
        = ReplyQuote::findTarget(inputs().message, inputs().chat, inputs().findMessage);
    if (!target)
        return;
    const std::optional<qint64> id = target->id();
    if (id && inputs().onReplyTap)
        inputs().onReplyTap(*id);
}

namespace {

// Everything is taken by value because the coroutine outlives its caller's arguments. The widget
// is held by a QPointer, which turns null if it is destroyed during the wait.
QCoro::Task<void> openInstantView(BubbleServices services, QString link, QPointer<QWidget> host)
{
    co_await hapticConfirm();
    Navigator *navigator = host ? Navigator::of(host) : nullptr;
    if (!navigator)
        co_return;
    try {
        navigator->push(services.screens.create<InstantViewRoute>({ link }));
    } catch (const std::out_of_range &) {
        qCWarning(lcConversation) << "TextBubble: no" << InstantViewRoute::name;
    }
}

} // namespace

void TextBubble::activate(const BubbleControl &control, BubbleHost &host)
{
    QWidget *widget = host.hostWidget();
    switch (control.kind) {
    case BubbleControl::Kind::link:
    case BubbleControl::Kind::chip:
        detach(openLink(control.target, widget), QStringLiteral("TextBubble: open link"));
        return;
    case BubbleControl::Kind::quote:
        onReplyQuoteTap();
        return;
    case BubbleControl::Kind::preview:
        // The first link is always a web address (the link filter): it goes to
        // the platform as it is, and a failure only leaves the card as it was.
        if (const std::optional<BubbleServices> reach = services()) {
            try {
                reach->launcher.openExternal(QUrl(control.target, QUrl::StrictMode));
            } catch (const std::exception &) { }
        }
        return;
    case BubbleControl::Kind::instantView:
        // Hands over a copy of the services, so the task needs nothing from the bubble.
        if (const std::optional<BubbleServices> reach = services())
            detach(
                openInstantView(*reach, control.target, widget), QStringLiteral("TextBubble: instant view"));
        return;
    default:
        return;
    }
}

bool TextBubble::dragEvent(QMouseEvent &event, QPoint pos, const Layout &base, BubbleHost &host)
{
    const auto &built = static_cast<const TextLayout &>(base);
    // Only rich text can be selected; without it each mouse event is left to others.
    if (!built.rich)
        return false;
    const QRect area(built.richOrigin, built.rich->size().toSize());
    const QPointF inText = QPointF(pos - built.richOrigin);
    switch (event.type()) {
    case QEvent::MouseButtonPress: {
        // Read before the ends are overwritten, so that a press repaints only when there is an old
        // selection to erase.
        const bool hadSelection = m_selAnchor >= 0 && m_selAnchor != m_selPos;
        m_selecting = area.contains(pos);
        // A press outside the text sets both ends to -1, which clears the selection and starts
        // none.
        m_selAnchor = m_selecting ? built.rich->positionAt(inText) : -1;
        m_selPos = m_selAnchor;
        if (hadSelection)
            host.repaintBubble();
        return m_selecting;
    }
    case QEvent::MouseMove:
        // Moves count only after a press inside the text. Only the moving end follows the mouse,
        // and the anchor stays where the press was.
        if (!m_selecting)
            return false;
        m_selPos = built.rich->positionAt(inText);
        host.repaintBubble();
        return true;
    case QEvent::MouseButtonRelease: {
        if (!m_selecting)
            return false;
        m_selecting = false;
        // The release sets the final end: pressed at 5 and released at 9 selects and returns true,
        // released at 5 returns false.
        m_selPos = built.rich->positionAt(inText);
        host.repaintBubble();
        // A click without a drag is a tap on the bubble.
        return m_selPos != m_selAnchor;
    }
    default:
        return false;
    }
}

QCoro::Task<void> TextBubble::openLink(QString link, QWidget *host)
{
    // The bubble's own members are read only before the first wait; after it the coroutine works
    // with its copies alone.
    const std::optional<BubbleServices> reach = services();
    if (!inputs().chat || !reach)
        co_return;
    // A copy: the services outlive the bubble, which may go during the waits.
    const BubbleServices context = *reach;
    const QPointer<QWidget> guard(host);
    const LifeGuard life(host);
    // To be asked again after each wait, before navigating or showing a message, since the widget
    // or its screen may have gone meanwhile.
    const auto shown = [&] { return guard && Navigator::mounted(life, guard); };

    co_await hapticConfirm();
    const MessageLinks::Target target = MessageLinks(context.server.originText()).linkTarget(link);
    switch (target.kind) {
    case MessageLinks::Kind::Profile: {
        const std::optional<QJsonObject> user = co_await context.api.getUserByHandle(target.value);
        // An unknown handle, an empty answer or a closed screen ends the tap silently.
        if (!user || user->isEmpty() || !shown())
            co_return;
        const std::optional<qint64> id = json::toInt(user->value(QLatin1String("id")));
        if (!id)
            co_return;
        Navigator::of(guard)->push(context.screens.create<UserProfileRoute>({ *id }));
        co_return;
    }
    case MessageLinks::Kind::StickerPack:
        if (shown())
            Navigator::of(guard)->push(context.screens.create<StickerPackRoute>({ target.value }));
        co_return;
    case MessageLinks::Kind::Nothing:
        co_return;
    // Both leave the switch: a web address is opened below, and a refused one goes straight to the
    // log and the message.
    case MessageLinks::Kind::Web:
    case MessageLinks::Kind::Refused:
        break;
    }

    QString reason;
    if (target.kind == MessageLinks::Kind::Web) {
        try {
            context.launcher.openExternal(QUrl(target.value, QUrl::StrictMode));
            // Success ends here, so whatever follows this block deals with failure only.
            co_return;
        } catch (const std::exception &error) {
            reason = QString::fromUtf8(error.what());
        }
    } else {
        reason = QStringLiteral("scheme not allowed");
    }
    // The address is part of the message: the log names only its scheme.
    qCWarning(lcConversation).noquote()
        << "TextBubble: Error opening URL" << QUrl(target.value).scheme() + QStringLiteral(":…:") << reason;
    // The log entry is written in any case, while the message needs a screen that still exists.
    if (shown())
        showSnack(guard, QStringLiteral("Не удалось открыть ссылку: ") + link, true);
}
