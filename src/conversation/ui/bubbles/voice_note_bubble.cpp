/*
 * Measures and paints the bubble of a recorded message as either a framed voice player or a bare
 * round video player. layout() does all the measuring and returns a VoiceLayout, and paintLayout()
 * draws from those rectangles, so the two must agree on fonts, gaps and on which parts exist. The
 * message type picks the branch in both. The only asynchronous input is the sender's picture:
 * painting asks the image cache for it, and the cache's signals lead back to changed().
 */
#include "conversation/ui/bubbles/voice_note_bubble.h"

#include "conversation/chat_provider.h"
#include "conversation/ui/bubbles/bubble_footer.h"
#include "conversation/ui/bubbles/bubble_frame.h"
#include "conversation/ui/bubbles/bubble_style.h"
#include "conversation/ui/bubbles/bubble_text.h"
#include "conversation/ui/bubbles/reactions_row.h"
#include "core/cache/network_image_cache.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "media/ui/video_note_player.h"
#include "media/ui/voice_message_player.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <optional>

namespace {

constexpr QMargins kVoicePadding(10, 6, 10, 6);

} // namespace

// The rectangles count from the bubble's top left corner. Parts a message lacks stay at their
// defaults, and painting tests for that: a null avatar, an empty sender, no reactions. A video
// note also leaves the frame unset.
struct VoiceNoteBubble::VoiceLayout : MessageBubble::Layout
{
    std::optional<BubbleFrame> frame;
    QRect frameRect;
    QString sender;
    QColor senderColour;
    QRect senderRect;
    QRect player;
    QRect avatar;
    QRect time;
    std::optional<ReactionsRow> reactions;
    QPoint reactionsAt;
};

namespace {

// The avatar's 24 logical pixels in device pixels, rounded up: at a ratio of 1.5 this is 36 by 36.
// Without an application object the ratio is 1. peek() and request() must be given the same size,
// so both take it from here.
QSize avatarDecode()
{
    const double ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    return QSize(qCeil(24 * ratio), qCeil(24 * ratio));
}

} // namespace

VoiceNoteBubble::VoiceNoteBubble(BubbleInputs inputs, BubbleServices services)
    : MessageBubble(std::move(inputs))
    , m_services(services)
    , m_watcher(std::make_unique<QObject>())
{
    // Both signals are reported for any address in the cache, so each is compared with this
    // message's sender picture before the bubble reports a change.
    auto mine = [this](const QString &url) {
        if (url == this->inputs().message.json().value(QStringLiteral("sender_avatar")).toString())
            changed(false);
    };
    // The watcher is the context object of both connections. It is destroyed with the bubble,
    // which disconnects the lambda before its captured "this" can dangle.
    QObject::connect(&m_services.images, &NetworkImageCache::imageLoaded, m_watcher.get(), mine);
    QObject::connect(&m_services.images, &NetworkImageCache::imageFailed, m_watcher.get(), mine);
}

VoiceNoteBubble::~VoiceNoteBubble() = default;

// Any type other than "video_note" is treated as a voice message.
bool VoiceNoteBubble::isVideoNote() const
{
    return inputs().message.messageType() == QLatin1String("video_note");
}

bool VoiceNoteBubble::showsAvatar() const
{
    const BubbleInputs &in = inputs();
    return isVideoNote() && !in.isMe && in.chat && in.chat->isGroup() && in.firstOfRun;
}

// Unlike the avatar, the sender line does not depend on isMe: one's own first voice message of a
// run in a group has it too. A missing chat counts as not being a group.
bool VoiceNoteBubble::showsSender() const
{
    const BubbleInputs &in = inputs();
    return !isVideoNote() && in.chat && in.chat->isGroup() && in.firstOfRun;
}

std::unique_ptr<MessageBubble::Layout> VoiceNoteBubble::layout(int limit) const
{
    const BubbleInputs &in = inputs();
    auto out = std::make_unique<VoiceLayout>();
    const QFont timeFont = BubbleText::font(10);
    const int timeHeight = qCeil(QFontMetricsF(timeFont).height());
    // Own messages reserve a 4 pixel gap and the status mark after the time; paintTime() places
    // the mark with the same gap.
    const double statusWidth = in.isMe ? 4 + BubbleFooter::statusWidth(in.status) : 0;
    const int timeWidth = qCeil(QFontMetricsF(timeFont).horizontalAdvance(in.timeText) + statusWidth);

    if (isVideoNote()) {
        int x = 0;
        const int side = VideoNotePlayer::kRingSize;
        // From the top: 4 pixels of space, the ring, a gap of 2, the time row, and 4 pixels of
        // space.
        const int height = 4 + side + 2 + timeHeight + 4;
        if (showsAvatar()) {
            // The avatar's lower edge sits 8 pixels above the bubble's bottom, and the ring moves
            // right by 24 + 8 = 32 pixels to make room.
            out->avatar = QRect(0, height - 4 - 4 - 2 * kAvatarRadius, 2 * kAvatarRadius, 2 * kAvatarRadius);
            x = 2 * kAvatarRadius + 8;
        }
        out->player = QRect(x, 4, side, side);
        // QRect's right() and bottom() name the last pixel inside, so a rectangle at 0 that is 100
        // wide has right() 99. The added 1 gives the true edge, here and in the sums below.
        const int timeX = in.isMe ? out->player.right() + 1 - timeWidth : x;
        out->time = QRect(timeX, out->player.bottom() + 1 + 2, timeWidth, timeHeight);
        out->size = QSize(qMin(limit, x + side), height);
        return out;
    }

    out->frame.emplace(BubbleStyle::forMessage(in.isMe, in.tail, in.scheme), kVoicePadding);
    const QMargins insets = out->frame->insets();
    int contentWidth = VoiceMessagePlayer::kWidth;
    int y = insets.top();
    if (showsSender()) {
        out->sender
            = in.message.senderName().isEmpty() ? QStringLiteral("Участник") : in.message.senderName();
        // The colour is taken from the stored name, not from the placeholder shown when that name
        // is empty.
        out->senderColour = in.isMe ? withOpacity(Qt::white, 0.9)
                                    : BubbleText::senderColour(in.message.senderName(), in.scheme);
        const QFont font = BubbleText::font(12.5, true);
        const int w = qCeil(QFontMetricsF(font).horizontalAdvance(out->sender)) + 4;
        contentWidth = qMax(contentWidth, w);
        out->senderRect = QRect(insets.left() + 4, y, w, qCeil(QFontMetricsF(font).height()));
        y = out->senderRect.bottom() + 1 + 4;
    }
    // The content is as wide as the player or the sender line, whichever is wider, but never wider
    // than the limit leaves between the insets.
    contentWidth = qMin(contentWidth, limit - insets.left() - insets.right());
    out->player = QRect(insets.left(), y, VoiceMessagePlayer::kWidth, VoiceMessagePlayer::kHeight);
    y = out->player.bottom() + 1 + 2;
    out->time = QRect(insets.left() + contentWidth - 4 - timeWidth, y, timeWidth, timeHeight);
    y = out->time.bottom() + 1 + insets.bottom();
    out->frameRect = QRect(0, 0, insets.left() + contentWidth + insets.right(), y);
    QSize size = out->frameRect.size();
    const QStringList values = ReactionsRow::values(in.message);
    if (!values.isEmpty()) {
        out->reactions.emplace(values, in.scheme);
        // The reactions may use the full limit even under a narrow frame, less a margin on each
        // side. The bubble then grows to the wider of frame and row.
        const QSize row = out->reactions->layout(qMax(size.width(), limit) - 2 * ReactionsRow::kMargin);
        out->reactionsAt = QPoint(ReactionsRow::kMargin, y + ReactionsRow::kMargin);
        size = QSize(qMax(size.width(), row.width() + 2 * ReactionsRow::kMargin),
            y + ReactionsRow::kMargin + row.height());
    }
    out->size = size;
    return out;
}

void VoiceNoteBubble::paintLayout(QPainter &painter, const Layout &base) const
{
    // The cast holds because layout() of this class creates nothing but VoiceLayout.
    const auto &out = static_cast<const VoiceLayout &>(base);
    const BubbleInputs &in = inputs();
    const QString url = in.message.fileUrl();
    auto paintTime = [&](const QColor &colour) {
        painter.setFont(BubbleText::font(10));
        painter.setPen(colour);
        const double textWidth = QFontMetricsF(BubbleText::font(10)).horizontalAdvance(in.timeText);
        painter.drawText(QRectF(out.time.left(), out.time.top(), textWidth + 1, out.time.height()),
            Qt::AlignVCenter | Qt::AlignLeft, in.timeText);
        if (in.isMe && in.status != BubbleStatus::none) {
            const double w = BubbleFooter::statusWidth(in.status);
            // The mark is a square of side w, centred on the time row's height.
            BubbleFooter::paintStatus(painter,
                QRectF(out.time.left() + textWidth + 4, out.time.center().y() - w / 2, w, w), in.status);
        }
    };

    if (isVideoNote()) {
        if (!out.avatar.isNull()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(in.scheme.secondaryContainer);
            painter.drawEllipse(out.avatar);
            const QString avatarUrl = in.message.json().value(QStringLiteral("sender_avatar")).toString();
            NetworkImageCache &images = m_services.images;
            const QImage picture = avatarUrl.isEmpty() ? QImage() : images.peek(avatarUrl, avatarDecode());
            if (!picture.isNull()) {
                QPainterPath round;
                round.addEllipse(QRectF(out.avatar));
                painter.save();
                // The clip must be undone by restore(), or the player drawn next would be cut to
                // the avatar's circle.
                painter.setClipPath(round);
                painter.drawImage(QRectF(out.avatar), picture);
                painter.restore();
            } else {
                // The picture is requested only when the avatar is painted without one at hand.
                // The person icon stands in until the cache reports the picture and the bubble is
                // painted again.
                if (!avatarUrl.isEmpty())
                    images.request(avatarUrl, avatarDecode());
                BubbleText::drawIcon(painter, QRectF(out.avatar).adjusted(6, 6, -6, -6),
                    MaterialIcons::person, in.scheme.onSecondaryContainer);
            }
        }
        VideoNotePlayer(url).paint(painter, QRectF(out.player), in.scheme);
        paintTime(QColor(158, 158, 158));
        // Returning here is required, since a video note has no frame and the code below
        // dereferences it.
        return;
    }

    out.frame->paint(painter, out.frameRect);
    if (!out.sender.isEmpty()) {
        painter.setFont(BubbleText::font(12.5, true));
        painter.setPen(out.senderColour);
        painter.drawText(out.senderRect, Qt::AlignLeft | Qt::AlignVCenter, out.sender);
    }
    VoiceMessagePlayer(url, in.isMe).paint(painter, QRectF(out.player), in.scheme);
    paintTime(withOpacity(in.isMe ? QColor(Qt::white) : in.scheme.onSurface, 0.55));
    if (out.reactions)
        out.reactions->paint(painter, out.reactionsAt);
}

void VoiceNoteBubble::activate(const BubbleControl &, BubbleHost &)
{
    // The players take no taps yet; the row's own gestures are the list's.
}
