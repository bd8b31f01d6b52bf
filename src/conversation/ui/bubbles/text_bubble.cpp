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
#include "core/app/locale_provider.h"
#include "core/app/screen_registry.h"
#include "core/app/user_profile_screen_arguments.h"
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
constexpr int kCodePad = 10;
constexpr int kCodeMargin = 4;

const QString kLinkChars = QStringLiteral(R"([^\s<>"{}|\^~\[\]\\]+)");

const QRegularExpression &jsonBlockPattern()
{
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
    const QTextBlockFormat format = block.blockFormat();
    return format.hasProperty(QTextFormat::BlockCodeFence)
        || format.hasProperty(QTextFormat::BlockCodeLanguage);
}

bool isFixedPitch(const QTextCharFormat &format)
{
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
    return rect.toAlignedRect();
}

} // namespace

// A laid out text bubble: pieces painted in order, in bubble coordinates.
struct TextBubble::TextLayout : MessageBubble::Layout
{
    std::optional<BubbleFrame> frame;
    QRect frameRect;
    std::vector<std::function<void(QPainter &)>> painters;
    std::shared_ptr<BubbleDocument> rich;
    QPoint richOrigin;
    // The link whose page is asked for when painted: none once its card shows.
    QString previewToFetch;
};

TextBubble::TextBubble(BubbleInputs inputs, std::optional<BubbleServices> services)
    : MessageBubble(std::move(inputs))
    , m_services(std::move(services))
    , m_watcher(std::make_unique<QObject>())
{
    const std::optional<BubbleServices> reach = this->services();
    if (!reach)
        return;
    auto page = [this](const QString &url) { previewChanged(url); };
    QObject::connect(&reach->linkPreviews, &LinkPreviewService::previewReady, m_watcher.get(), page);
    QObject::connect(&reach->linkPreviews, &LinkPreviewService::previewFailed, m_watcher.get(), page);
    auto picture = [this](const QString &url) {
        if (m_previewCardShown && url == m_previewPicture)
            changed(false);
    };
    QObject::connect(&reach->images, &NetworkImageCache::imageLoaded, m_watcher.get(), picture);
    QObject::connect(&reach->images, &NetworkImageCache::imageFailed, m_watcher.get(), picture);
}

TextBubble::~TextBubble() = default;

std::optional<BubbleServices> TextBubble::services() const
{
    if (m_services)
        return m_services;
    if (inputs().chat)
        return BubbleServices(inputs().chat->context());
    return std::nullopt;
}

void TextBubble::previewChanged(const QString &url)
{
    const std::optional<BubbleServices> reach = services();
    if (url != m_previewUrl || !reach)
        return;
    const bool ready = reach->linkPreviews.state(url, kPreviewMaxAge) == LinkPreviewService::State::Ready;
    // A failure leaves the fallback card that shows already.
    if (ready == m_previewCardShown)
        return;
    changed(true);
}

bool TextBubble::hasRichText(const ChatMessage &message)
{
    const std::optional<QString> rich = message.richText();
    return rich && !rich->isEmpty() && *rich != QLatin1String("null");
}

QList<TextBubble::BodyPart> TextBubble::splitBody(const QString &plainText)
{
    QList<BodyPart> parts;
    const auto addText = [&](const QString &stretch) {
        const QString trimmed = stretch.trimmed();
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
    const QList<QPair<qsizetype, qsizetype>> addresses = linkAddresses(text);
    const QString mentions = replaceAll(text, mentionPattern(), [&](const QRegularExpressionMatch &m) {
        const qsizetype at = m.capturedStart();
        const bool inAddress = std::any_of(addresses.cbegin(), addresses.cend(),
            [at](const QPair<qsizetype, qsizetype> &span) { return at >= span.first && at < span.second; });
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
    document->setMarkdown(markup(text), features);
    BubbleDocument::dropImages(*document);

    const QColor codeText = isMe ? QColor(Qt::white) : scheme.primary;
    const QFont mono = BubbleText::monospace(fontSize - 1.5);

    QTextCursor cursor(document.get());
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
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
            if (format.isAnchor()) {
                InlineTextBody::styleLink(format, isMe, scheme);
            } else if (codeBlock) {
                format.setFont(mono);
                format.setForeground(codeText);
            } else if (isFixedPitch(format)) {
                InlineTextBody::styleCode(format, isMe, fontSize, scheme);
            } else {
                continue;
            }
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
    return document;
}

QString TextBubble::jsonBlockText(const QString &json)
{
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
    if (!m_rich || m_selAnchor < 0 || m_selPos < 0)
        return {};
    return m_rich->textBetween(m_selAnchor, m_selPos);
}

std::unique_ptr<MessageBubble::Layout> TextBubble::layout(int limit) const
{
    const BubbleInputs &in = inputs();
    const ChatMessage &message = in.message;
    const ColorScheme &scheme = in.scheme;
    auto built = std::make_unique<TextLayout>();
    built->frame.emplace(BubbleStyle::forMessage(in.isMe, in.tail, scheme), kPadding);
    const BubbleFrame &frame = *built->frame;
    const int maxContent = frame.contentWidth(limit);
    const QColor main = BubbleText::mainColour(in.isMe, scheme);

    // Pieces are placed top down at x = 0 of the content; the content's width
    // is known only at the end, so each piece records how to paint itself
    // given the final content rectangle.
    struct Piece
    {
        QSize size;
        bool fullWidth = false;
        int gapAbove = 0;
        std::function<void(QPainter &, const QRect &)> paint;
        std::function<QList<BubbleControl>(const QRect &)> controls;
        bool isRich = false;
    };
    std::vector<Piece> pieces;

    // 1. Sender line, in groups on the first message of a run.
    if (in.chat && in.chat->isGroup() && in.firstOfRun) {
        const QString name = message.senderName();
        const QString shown = name.isEmpty() ? QStringLiteral("Участник") : name;
        const QColor colour = in.isMe ? withOpacity(Qt::white, 0.9) : BubbleText::senderColour(name, scheme);
        const QFont font = BubbleText::font(kSenderSize, true);
        const QStringList lines = BubbleText::fitLines(shown, font, maxContent, 1);
        const QFontMetricsF metrics(font);
        Piece piece;
        piece.size = QSize(
            int(std::ceil(metrics.horizontalAdvance(lines.value(0)))), int(std::ceil(metrics.height())));
        piece.paint = [lines, font, colour](
                          QPainter &p, const QRect &r) { BubbleText::drawLines(p, r, lines, font, colour); };
        pieces.push_back(std::move(piece));
    }

    // 2. Reply quote, when its target is listed.
    if (const std::optional<ChatMessage> target = ReplyQuote::findTarget(message, in.chat, in.findMessage)) {
        const std::optional<BubbleServices> reach = services();
        const QString hint = reach ? reach->locale.translate(QStringLiteral("message_hint")) : QString();
        auto quote = std::make_shared<ReplyQuote>(*target, in.isMe, in.chat->myId(), hint, scheme);
        Piece piece;
        piece.size = quote->layout(maxContent);
        piece.gapAbove = pieces.empty() ? 0 : kSenderGap;
        piece.paint = [quote](QPainter &p, const QRect &r) { quote->paint(p, r); };
        piece.controls = [quote](const QRect &r) {
            BubbleControl control;
            control.kind = BubbleControl::Kind::quote;
            control.rect = r;
            control.id = quote->targetId();
            return QList<BubbleControl> { control };
        };
        pieces.push_back(std::move(piece));
    }

    // A body laid out as a document or as a plain paragraph: both give their
    // size, paint at a point and name their link runs.
    const auto textPiece = [&](auto document) {
        const QSizeF size = document->layout(maxContent);
        Piece piece;
        piece.size = QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
        piece.paint = [document](QPainter &p, const QRect &r) { document->paint(p, r.topLeft()); };
        piece.controls = [document](const QRect &r) {
            QList<BubbleControl> controls;
            for (const BubbleDocument::Anchor &anchor : document->anchors()) {
                BubbleControl control;
                control.kind = BubbleControl::Kind::link;
                control.rect = toRect(anchor.rect.translated(r.topLeft()));
                control.target = anchor.href;
                controls.append(control);
            }
            return controls;
        };
        return piece;
    };
    const auto documentPiece = [&](std::shared_ptr<BubbleDocument> document, const QColor &codeFill) {
        document->setColours(main, codeFill);
        return textPiece(std::move(document));
    };
    const auto gapFor = [&] { return pieces.empty() ? 0 : kPartGap; };

    // 3. Body.
    if (hasRichText(message)) {
        const RichTextView view(*message.richText(), message.text(), in.isMe, in.fontSize, scheme);
        m_rich = std::make_shared<BubbleDocument>(view.buildDocument());
        Piece piece = documentPiece(m_rich, QColor());
        piece.gapAbove = pieces.empty() ? 0 : ReplyQuote::kGapBelow;
        piece.isRich = true;
        built->rich = m_rich;
        pieces.push_back(std::move(piece));
    } else {
        m_rich.reset();
        const QColor codeBlockFill
            = in.isMe ? withOpacity(Qt::white, 0.1) : withOpacity(scheme.surfaceContainerHighest, 0.2);
        for (const BodyPart &part : splitBody(message.text())) {
            Piece piece;
            switch (part.kind) {
            case BodyPart::Kind::markdown:
                // Most messages are one plain paragraph: laid out directly, at a
                // fraction of what Qt's Markdown reader and a document cost.
                if (const std::optional<InlineMarkdown> paragraph = InlineMarkdown::read(markup(part.text))) {
                    auto body = std::make_shared<InlineTextBody>(*paragraph, in.isMe, in.fontSize, scheme);
                    body->setTextColour(main);
                    piece = textPiece(std::move(body));
                } else {
                    piece = documentPiece(std::make_shared<BubbleDocument>(
                                              buildMarkup(part.text, in.isMe, in.fontSize, scheme)),
                        codeBlockFill);
                }
                break;
            case BodyPart::Kind::jsonBlock: {
                auto document = std::make_unique<QTextDocument>();
                document->setDefaultFont(BubbleText::monospace(in.fontSize - 1.5));
                QTextOption option;
                option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
                document->setDefaultTextOption(option);
                document->setPlainText(jsonBlockText(part.text));
                auto code = std::make_shared<BubbleDocument>(std::move(document));
                code->setColours(in.isMe ? scheme.onPrimaryContainer : scheme.onSurface, QColor());
                const QSizeF size = code->layout(std::max(1, maxContent - 2 * kCodePad));
                const QColor fill = in.isMe ? withOpacity(scheme.primary, 0.12)
                                            : withOpacity(scheme.surfaceContainerHighest, 0.35);
                piece.size = QSize(int(std::ceil(size.width())) + 2 * kCodePad,
                    int(std::ceil(size.height())) + 2 * kCodePad + 2 * kCodeMargin);
                piece.paint = [code, fill](QPainter &p, const QRect &r) {
                    const QRect box = r.adjusted(0, kCodeMargin, 0, -kCodeMargin);
                    QPainterPath path;
                    path.addRoundedRect(box, 8, 8);
                    p.fillPath(path, fill);
                    code->paint(p, box.topLeft() + QPoint(kCodePad, kCodePad));
                };
                break;
            }
            case BodyPart::Kind::botCard: {
                auto card = std::make_shared<BotUiCard::TextCard>(
                    part.text, QString(), BubbleStatus::none, in.isMe, in.fontSize, scheme);
                piece.size = card->layout(maxContent);
                piece.paint = [card](QPainter &p, const QRect &r) { card->paint(p, r); };
                break;
            }
            }
            piece.gapAbove = gapFor();
            pieces.push_back(std::move(piece));
        }
    }

    // 4. Link chips, 5. the first link's preview and "Instant View".
    const QStringList links = MessageLinks(serverOrigin()).extractLinks(message.text(), message.richText());
    if (!links.isEmpty()) {
        const QColor chipText = BubbleText::linkColour(in.isMe, scheme);
        const QColor chipFill = BubbleText::linkBackground(in.isMe, scheme, 0.22);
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
        auto chips = std::make_shared<QList<Chip>>();
        int x = 0, y = 0, rowHeight = 0, used = 0;
        const int chipHeight = int(std::ceil(std::max(metrics.height(), kChipIcon))) + 2 * kChipPadY;
        for (const QString &link : links) {
            const double chrome = kChipPadX * 2 + kChipIcon + 4 + 4 + kChipArrow;
            const double textWidth = std::min(metrics.horizontalAdvance(MessageLinks::chipLabel(link)) + 1,
                std::max(10.0, maxContent - chrome));
            const QString label
                = metrics.elidedText(MessageLinks::chipLabel(link), Qt::ElideRight, textWidth);
            const int w = int(std::ceil(chrome + textWidth));
            if (x > 0 && x + w > maxContent) {
                x = 0;
                y += rowHeight + kChipGap;
                rowHeight = 0;
            }
            BubbleText::prepareLine(label, chipFont);
            chips->append({ link, label, QRect(x, y, w, chipHeight) });
            x += w + kChipGap;
            used = std::max(used, chips->last().rect.right() + 1);
            rowHeight = std::max(rowHeight, chipHeight);
        }
        Piece row;
        row.size = QSize(used, y + rowHeight);
        row.gapAbove = kChipGap;
        row.paint = [chips, chipFont, chipText, chipFill](QPainter &p, const QRect &r) {
            for (const Chip &chip : *chips) {
                const QRectF box = QRectF(chip.rect.translated(r.topLeft())).adjusted(0.5, 0.5, -0.5, -0.5);
                QPainterPath path;
                path.addRoundedRect(box, 12, 12);
                p.fillPath(path, chipFill);
                p.setPen(QPen(withOpacity(chipText, 0.4), 1));
                p.drawPath(path);
                double cx = box.left() + kChipPadX;
                const double cy = box.center().y();
                BubbleText::drawIcon(
                    p, QRectF(cx, cy - kChipIcon / 2, kChipIcon, kChipIcon), MaterialIcons::link, chipText);
                cx += kChipIcon + 4;
                const double textRight = box.right() - kChipPadX - kChipArrow - 4;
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
            for (const Chip &chip : *chips) {
                BubbleControl control;
                control.kind = BubbleControl::Kind::chip;
                control.rect = chip.rect.translated(r.topLeft());
                control.target = chip.link;
                controls.append(control);
            }
            return controls;
        };
        pieces.push_back(std::move(row));

        // The preview card: the page's, once its preview is at hand; until
        // then, and for a page that gives none, the fallback card.
        const QString first = links.first();
        std::optional<LinkPreview> page;
        const std::optional<BubbleServices> reach = services();
        NetworkImageCache *images = reach ? &reach->images : nullptr;
        if (reach)
            page = reach->linkPreviews.cached(first, kPreviewMaxAge);
        m_previewUrl = first;
        m_previewCardShown = page.has_value();
        m_previewPicture.clear();
        Piece preview;
        preview.fullWidth = true;
        preview.gapAbove = kPreviewGap;
        if (page) {
            auto card = std::make_shared<LinkPreviewCard>(*page, in.isMe, scheme);
            preview.size = card->layout(maxContent);
            m_previewPicture = card->hasPicture() ? page->imageUrl : QString();
            const QSize display
                = LinkPreviewCard::pictureDisplaySize(qGuiApp ? qGuiApp->devicePixelRatio() : 1.0);
            preview.paint = [card, images, display](QPainter &p, const QRect &r) {
                QImage picture;
                if (card->hasPicture()) {
                    const QString &url = card->preview().imageUrl;
                    picture = images->peek(url, display);
                    if (picture.isNull() && !images->hasFailed(url))
                        images->request(url, display);
                }
                card->paint(p, r, picture);
            };
        } else {
            auto card = std::make_shared<LinkFallbackCard>(first, in.isMe, scheme);
            preview.size = card->layout(maxContent);
            preview.paint = [card](QPainter &p, const QRect &r) { card->paint(p, r); };
            if (reach)
                built->previewToFetch = first;
        }
        preview.controls = [first](const QRect &r) {
            BubbleControl control;
            control.kind = BubbleControl::Kind::preview;
            control.rect = r;
            control.target = first;
            return QList<BubbleControl> { control };
        };
        pieces.push_back(std::move(preview));

        const QFont ivFont = BubbleText::font(11, true);
        const QString ivText = QStringLiteral("Instant View");
        const QFontMetricsF ivMetrics(ivFont);
        Piece instant;
        instant.size = QSize(int(std::ceil(ivMetrics.horizontalAdvance(ivText))) + 12 + 14 + 6 + 12,
            int(std::ceil(ivMetrics.height())) + 12);
        instant.gapAbove = kInstantViewGap;
        const QColor ivColour = in.isMe ? QColor(Qt::white) : scheme.primary;
        const QColor ivFill = in.isMe ? withOpacity(Qt::black, 0.2) : withOpacity(scheme.primary, 0.1);
        instant.paint = [ivFont, ivText, ivColour, ivFill](QPainter &p, const QRect &r) {
            QPainterPath path;
            path.addRoundedRect(r, 10, 10);
            p.fillPath(path, ivFill);
            BubbleText::drawIcon(
                p, QRectF(r.left() + 12, r.center().y() - 7, 14, 14), MaterialIcons::flashOn, ivColour);
            p.setFont(ivFont);
            p.setPen(ivColour);
            BubbleText::drawLine(p, QRectF(r.left() + 12 + 14 + 6, r.top(), r.width() - 44, r.height()),
                Qt::AlignLeft | Qt::AlignVCenter, ivText);
        };
        instant.controls = [first](const QRect &r) {
            BubbleControl control;
            control.kind = BubbleControl::Kind::instantView;
            control.rect = r;
            control.target = first;
            return QList<BubbleControl> { control };
        };
        pieces.push_back(std::move(instant));
    }

    // 6. Footer, against the end of the bubble.
    auto footer = std::make_shared<BubbleFooter>(in);
    Piece footerPiece;
    footerPiece.size = footer->size();
    footerPiece.gapAbove = BubbleFooter::kGapAbove;
    footerPiece.paint = [footer](QPainter &p, const QRect &r) { footer->paint(p, r); };
    pieces.push_back(std::move(footerPiece));

    int contentWidth = 0;
    int contentHeight = 0;
    for (const Piece &piece : pieces) {
        contentWidth = std::max(contentWidth, piece.fullWidth ? maxContent : piece.size.width());
        contentHeight += piece.gapAbove + piece.size.height();
    }
    contentWidth = std::min(contentWidth, maxContent);
    const QSize outer = frame.outerSize({ contentWidth, contentHeight });

    // Reactions under the outline; a row wider than an own bubble keeps the
    // bubble against the right.
    const QStringList values = ReactionsRow::values(message);
    std::shared_ptr<ReactionsRow> reactions;
    QSize reactionsSize;
    if (!values.isEmpty()) {
        reactions = std::make_shared<ReactionsRow>(values, scheme);
        reactionsSize = reactions->layout(std::max(1, limit - 2 * ReactionsRow::kMargin));
    }
    const int width
        = std::max(outer.width(), reactions ? reactionsSize.width() + 2 * ReactionsRow::kMargin : 0);
    const int shift = in.isMe ? width - outer.width() : 0;

    built->frameRect = QRect(QPoint(shift, 0), outer);
    const QRect content = frame.contentRect(built->frameRect);
    int y = content.top();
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
        built->painters.push_back([paint = piece.paint, rect](QPainter &p) { paint(p, rect); });
        if (piece.controls)
            built->controls.append(piece.controls(rect));
        if (piece.isRich)
            built->richOrigin = rect.topLeft();
        y += piece.size.height();
    }
    int height = outer.height();
    if (reactions) {
        const int x = in.isMe ? width - ReactionsRow::kMargin - reactionsSize.width() : ReactionsRow::kMargin;
        const QPoint at(x, outer.height() + ReactionsRow::kMargin);
        height = at.y() + reactionsSize.height();
        built->painters.push_back([reactions, at](QPainter &p) { reactions->paint(p, at); });
    }
    built->size = QSize(width, height);
    return built;
}

void TextBubble::paintLayout(QPainter &painter, const Layout &base) const
{
    const auto &built = static_cast<const TextLayout &>(base);
    // Shown at last: the page is worth fetching. The component keeps its
    // answer (a failure too) for a day, so this asks once.
    if (const std::optional<BubbleServices> reach = services(); reach && !built.previewToFetch.isEmpty())
        reach->linkPreviews.request(built.previewToFetch, kPreviewMaxAge);
    built.frame->paint(painter, built.frameRect);
    if (built.rich) {
        const bool selected = m_selAnchor >= 0 && m_selPos >= 0 && m_selAnchor != m_selPos;
        built.rich->setSelection(selected ? m_selAnchor : 0, selected ? m_selPos : 0,
            withOpacity(inputs().isMe ? QColor(Qt::white) : inputs().scheme.primary, 0.3));
    }
    for (const auto &paint : built.painters)
        paint(painter);
}

void TextBubble::onReplyQuoteTap()
{
    const std::optional<ChatMessage> target
        = ReplyQuote::findTarget(inputs().message, inputs().chat, inputs().findMessage);
    if (!target)
        return;
    const std::optional<qint64> id = target->id();
    if (id && inputs().onReplyTap)
        inputs().onReplyTap(*id);
}

namespace {

QCoro::Task<void> openInstantView(BubbleServices services, QString link, QPointer<QWidget> host)
{
    co_await hapticConfirm();
    Navigator *navigator = host ? Navigator::of(host) : nullptr;
    if (!navigator)
        co_return;
    try {
        navigator->push(services.screens.create(
            QStringLiteral("InstantViewScreen"), { { QStringLiteral("url"), link } }));
    } catch (const std::out_of_range &) {
        qCWarning(lcConversation) << "TextBubble: no InstantViewScreen";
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
    if (!built.rich)
        return false;
    const QRect area(built.richOrigin, built.rich->size().toSize());
    const QPointF inText = QPointF(pos - built.richOrigin);
    switch (event.type()) {
    case QEvent::MouseButtonPress: {
        const bool hadSelection = m_selAnchor >= 0 && m_selAnchor != m_selPos;
        m_selecting = area.contains(pos);
        m_selAnchor = m_selecting ? built.rich->positionAt(inText) : -1;
        m_selPos = m_selAnchor;
        if (hadSelection)
            host.repaintBubble();
        return m_selecting;
    }
    case QEvent::MouseMove:
        if (!m_selecting)
            return false;
        m_selPos = built.rich->positionAt(inText);
        host.repaintBubble();
        return true;
    case QEvent::MouseButtonRelease: {
        if (!m_selecting)
            return false;
        m_selecting = false;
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
    const std::optional<BubbleServices> reach = services();
    if (!inputs().chat || !reach)
        co_return;
    // A copy: the services outlive the bubble, which may go during the waits.
    const BubbleServices context = *reach;
    const qint64 myId = inputs().chat->myId();
    const QPointer<QWidget> guard(host);
    const LifeGuard life(host);
    const auto shown = [&] { return guard && Navigator::mounted(life, guard); };

    co_await hapticConfirm();
    const MessageLinks::Target target = MessageLinks(context.server.originText()).linkTarget(link);
    switch (target.kind) {
    case MessageLinks::Kind::Profile: {
        const std::optional<QJsonObject> user = co_await context.api.getUserByHandle(target.value);
        if (!user || user->isEmpty() || !shown())
            co_return;
        const std::optional<qint64> id = json::toInt(user->value(QLatin1String("id")));
        if (!id)
            co_return;
        Navigator::of(guard)->push(context.screens.create(
            QStringLiteral("UserProfileScreen"), UserProfileScreenArguments { *id, myId }.toMap()));
        co_return;
    }
    case MessageLinks::Kind::StickerPack:
        if (shown())
            Navigator::of(guard)->push(context.screens.create(
                QStringLiteral("StickerPackScreen"), { { QStringLiteral("shortName"), target.value } }));
        co_return;
    case MessageLinks::Kind::Nothing:
        co_return;
    case MessageLinks::Kind::Web:
    case MessageLinks::Kind::Refused:
        break;
    }

    QString reason;
    if (target.kind == MessageLinks::Kind::Web) {
        try {
            context.launcher.openExternal(QUrl(target.value, QUrl::StrictMode));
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
    if (shown())
        showSnack(guard, QStringLiteral("Не удалось открыть ссылку: ") + link, true);
}
