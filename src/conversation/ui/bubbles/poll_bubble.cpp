/*
 * Draws a poll as a message bubble and turns taps on its options into votes. The constructor
 * tallies the record, and layout() then measures everything for one width, storing the drawing as
 * a list of closures and adding a control rectangle for each option. paintLayout() merely replays
 * that list, so the order in which closures are queued is the order of drawing. A tap returns
 * through activate() with the option's id, and onOptionTap() sends it off while the tally stays as
 * it was.
 */
#include "conversation/ui/bubbles/poll_bubble.h"

#include "conversation/chat_provider.h"
#include "conversation/ui/bubbles/bubble_footer.h"
#include "conversation/ui/bubbles/bubble_painter.h"
#include "conversation/ui/bubbles/bubble_text.h"
#include "core/async/detach.h"
#include "core/net/api_client.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/haptics.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int kPad = 16;
constexpr int kBarHeight = 42;
constexpr int kRowGap = 10;
constexpr int kBarInset = 14;
constexpr double kQuestionSize = 15.5;
constexpr double kOptionSize = 13.5;
constexpr double kPercentSize = 12.5;
constexpr double kTotalSize = 11.5;
constexpr double kTimeSize = 10;
constexpr double kNameSize = 12.5;
constexpr int kAvatar = 24;

// The closures hold copies of the texts, fonts, colours and positions they need and do not refer
// to the bubble, so they can be replayed after layout() has returned.
struct PollLayout : MessageBubble::Layout
{
    std::vector<std::function<void(QPainter &)>> painters;
};

} // namespace

// The parameter has been moved into the base by the time the tally is built, so the stored inputs
// are read through this->inputs(); the plain name would mean the emptied parameter. Without a chat
// the own id is taken as 0.
PollBubble::PollBubble(BubbleInputs inputs)
    : MessageBubble(std::move(inputs))
    , m_tally(this->inputs().message.json(), this->inputs().chat ? this->inputs().chat->myId() : 0)
{ }

std::unique_ptr<MessageBubble::Layout> PollBubble::layout(int limit) const
{
    const BubbleInputs &in = inputs();
    const ColorScheme &scheme = in.scheme;
    auto built = std::make_unique<PollLayout>();
    const QColor main = BubbleText::mainColour(in.isMe, scheme);
    int y = 0;

    // The sender of someone else's poll, in groups, on the first of a run.
    if (!in.isMe && in.chat && in.chat->isGroup() && in.firstOfRun) {
        const QString name = in.message.senderName();
        const QString shown = name.isEmpty() ? QStringLiteral("Участник") : name;
        const QFont font = BubbleText::font(kNameSize, true);
        const QColor colour = BubbleText::senderColour(name, scheme);
        const QColor avatarFill = scheme.secondaryContainer;
        const QColor avatarIcon = scheme.onSecondaryContainer;
        // The name starts after the avatar of 24 and a gap of 8, so a limit of 300 leaves it 268.
        // The floor of 1 keeps a very narrow bubble from asking for a negative width.
        const QString line
            = QFontMetricsF(font).elidedText(shown, Qt::ElideRight, std::max(1, limit - kAvatar - 8));
        built->painters.push_back([=](QPainter &p) {
            p.save();
            p.setPen(Qt::NoPen);
            p.setBrush(avatarFill);
            p.drawEllipse(QRectF(0, 0, kAvatar, kAvatar));
            BubbleText::drawIcon(p, QRectF(6, 6, 12, 12), MaterialIcons::person, avatarIcon);
            p.setFont(font);
            p.setPen(colour);
            p.drawText(
                QRectF(kAvatar + 8, 0, limit - kAvatar - 8, kAvatar), Qt::AlignLeft | Qt::AlignVCenter, line);
            p.restore();
        });
        // The sender row takes 30 in all, and the box starts below it; without the row the box
        // starts at 0.
        y = kAvatar + 6;
    }

    const int boxWidth = limit;
    const int inner = std::max(1, boxWidth - 2 * kPad);
    const int boxTop = y;
    int cy = boxTop + kPad;
    // Held back from the final list, because the box must be painted beneath the content but its
    // height is known only once the content has been measured.
    std::vector<std::function<void(QPainter &)>> content;

    // Question beside the poll icon.
    const QFont questionFont = BubbleText::font(kQuestionSize, true);
    const QStringList question = BubbleText::fitLines(m_tally.question(), questionFont, inner - 24 - 8, 6);
    // Never less than the icon's height, or a short question would let the first bar run up beside
    // the icon.
    const double questionHeight = std::max(24.0, QFontMetricsF(questionFont).height() * question.size());
    content.push_back([=, top = cy](QPainter &p) {
        BubbleText::drawIcon(p, QRectF(kPad, top, 24, 24), MaterialIcons::poll, main);
        BubbleText::drawLines(
            p, QRectF(kPad + 32, top, inner - 32, questionHeight), question, questionFont, main);
    });
    cy += int(std::ceil(questionHeight)) + 16;

    // One bar per option.
    const QColor track
        = in.isMe ? withOpacity(Qt::white, 0.2) : withOpacity(scheme.surfaceContainerHighest, 0.5);
    const QFont percentFont = BubbleText::font(kPercentSize, true);
    for (const PollTally::Option &option : m_tally.options()) {
        const PollTally::OptionCount count = m_tally.count(option.id);
        // In someone else's poll the reader's own choice has the stronger fill, 0.6 against 0.25.
        // In an own poll the fills are equal, and the check mark tells the choice apart.
        const QColor fill
            = in.isMe ? withOpacity(Qt::white, 0.35) : withOpacity(scheme.primary, count.mine ? 0.6 : 0.25);
        const QColor textColour = in.isMe ? QColor(Qt::white) : scheme.onSurface;
        const QColor checkColour = in.isMe ? QColor(Qt::white) : scheme.primary;
        const QFont textFont = BubbleText::font(kOptionSize, count.mine);
        // An empty string tells the closure to draw no percentage and to leave that width to the
        // option's text.
        const QString percent = m_tally.showsPercent() ? m_tally.percentText(option.id) : QString();
        const QRect bar(kPad, cy, inner, kBarHeight);
        content.push_back([=](QPainter &p) {
            p.save();
            QPainterPath path;
            path.addRoundedRect(bar, 10, 10);
            p.fillPath(path, track);
            // The fill is a plain rectangle, and the clip gives it the rounded corners of the
            // track. A bar 268 wide with a fraction of 0.25 is filled for 67.
            p.setClipPath(path);
            p.fillRect(QRectF(bar.left(), bar.top(), bar.width() * count.fraction, bar.height()), fill);
            p.setClipping(false);
            double x = bar.left() + kBarInset;
            // QRect::right() is one less than the true edge, hence the 1. For a bar from 16 with a
            // width of 268 this gives 283 + 1 - 14 = 270.
            const double right = bar.right() + 1 - kBarInset;
            if (count.mine) {
                BubbleText::drawIcon(
                    p, QRectF(x, bar.center().y() - 8, 16, 16), MaterialIcons::check, checkColour);
                x += 16 + 8;
            }
            double textRight = right;
            if (!percent.isEmpty()) {
                const double w = QFontMetricsF(percentFont).horizontalAdvance(percent);
                p.setFont(percentFont);
                p.setPen(textColour);
                BubbleText::drawLine(p, QRectF(right - w - 1, bar.top(), w + 1, bar.height()),
                    Qt::AlignRight | Qt::AlignVCenter, percent);
                // The text stops 8 short of the percentage: with the right end at 270 and a
                // percentage 30 wide, it ends at 232.
                textRight = right - w - 8;
            }
            p.setFont(textFont);
            p.setPen(textColour);
            const QString text = QFontMetricsF(textFont).elidedText(
                option.text, Qt::ElideRight, std::max(1.0, textRight - x));
            BubbleText::drawLine(
                p, QRectF(x, bar.top(), textRight - x, bar.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
            p.restore();
        });
        // The tap area is the whole bar, filled or not, and uses the same rectangle as the
        // drawing. The gaps between bars belong to no option.
        BubbleControl control;
        control.kind = BubbleControl::Kind::pollOption;
        control.rect = bar;
        control.id = option.id;
        built->controls.append(control);
        cy += kBarHeight + kRowGap;
    }
    // Added to the row gap left after the last bar, this puts 16 between the bars and the total.
    cy += 6;

    // The total, and the time with the delivery mark.
    const QFont totalFont = BubbleText::font(kTotalSize);
    const QFont timeFont = BubbleText::font(kTimeSize);
    const double lineHeight = std::max(QFontMetricsF(totalFont).height(), 14.0);
    const QString total = QStringLiteral("Всего голосов: ") + QString::number(m_tally.totalVotes());
    const QColor secondary = BubbleText::secondaryColour(in.isMe, scheme);
    const QColor timeColour = withOpacity(main, 0.6);
    // Someone else's poll gets no delivery mark, so its time moves to the right edge.
    const BubbleStatus status = in.isMe ? in.status : BubbleStatus::none;
    const QString time = in.timeText;
    content.push_back([=, top = cy](QPainter &p) {
        p.save();
        p.setFont(totalFont);
        p.setPen(secondary);
        BubbleText::drawLine(
            p, QRectF(kPad, top, inner, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, total);
        double right = kPad + inner;
        if (status != BubbleStatus::none) {
            const double s = BubbleFooter::statusWidth(status);
            BubbleFooter::paintStatus(p, QRectF(right - s, top + (lineHeight - s) / 2, s, s), status);
            // The mark is a square at the right edge, and the time ends 4 before it. The total and
            // the time share one row, aligned to opposite ends, so the time's rectangle can start
            // at the left padding.
            right -= s + 4;
        }
        p.setFont(timeFont);
        p.setPen(timeColour);
        BubbleText::drawLine(
            p, QRectF(kPad, top, right - kPad, lineHeight), Qt::AlignRight | Qt::AlignVCenter, time);
        p.restore();
    });
    cy += int(std::ceil(lineHeight)) + kPad;

    const QRectF box(0, boxTop, boxWidth, cy - boxTop);
    // Own polls carry white text, as own text bubbles do on their primary
    // gradient; on the light primary container white is unreadable, so the
    // box takes the primary colour.
    const QColor boxFill = in.isMe ? withOpacity(scheme.primary, 0.85) : scheme.surface;
    const QColor border = withOpacity(scheme.outlineVariant, 0.25);
    const bool isMe = in.isMe;
    built->painters.push_back([=](QPainter &p) {
        p.save();
        // The half-pixel inset centres the border of width 1 on whole pixels and keeps it within
        // the box.
        const QPainterPath path = BubblePainter::cardOutline(box.adjusted(0.5, 0.5, -0.5, -0.5), isMe, 20);
        // A soft shadow two pixels down.
        p.fillPath(path.translated(0, 2), QColor(0, 0, 0, 10));
        p.fillPath(path, boxFill);
        p.setPen(QPen(border, 1));
        p.drawPath(path);
        p.restore();
    });
    for (auto &paint : content)
        built->painters.push_back(std::move(paint));
    // The bubble reports 6 more than the box's lower edge, and the shadow, which reaches 2 below
    // the box, falls within that.
    built->size = QSize(boxWidth, cy + 6);
    return built;
}

void PollBubble::paintLayout(QPainter &painter, const Layout &base) const
{
    // The cast is unchecked: it relies on being given a layout that this class's own layout()
    // built.
    for (const auto &paint : static_cast<const PollLayout &>(base).painters)
        paint(painter);
}

namespace {

// Takes the ids by value and not the bubble, which may be destroyed during either wait. The client
// is held by reference and has to outlive the coroutine. The request starts only after the haptic
// has finished.
QCoro::Task<void> vote(ApiClient &api, qint64 messageId, qint64 optionId)
{
    co_await hapticConfirm();
    co_await api.votePoll(messageId, optionId);
}

} // namespace

void PollBubble::onOptionTap(qint64 optionId)
{
    const std::optional<qint64> id = inputs().message.id();
    // A message without an id cannot be named to the server, so a tap on it does nothing.
    if (!inputs().chat || !id)
        return;
    // Nothing changes here: the bars move with the server's "poll_update".
    detach(vote(inputs().chat->api(), *id, optionId), QStringLiteral("PollBubble: vote"));
}

void PollBubble::activate(const BubbleControl &control, BubbleHost &)
{
    if (control.kind == BubbleControl::Kind::pollOption)
        onOptionTap(control.id);
}
