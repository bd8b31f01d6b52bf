/*
 * Draws the teaser of a message that is opened once, and starts the viewer that opens it.
 * isMedia() chooses between two looks, a card of fixed height and a chip sized to its title, and
 * on a tap between the two viewers. layout() records one teaser control, which the base class
 * hit-tests and passes to activate(). A picture's paint asks the image cache for a tiny copy when
 * it has none; the cache's signal leads to changed(), and the repaint that follows can draw it.
 * m_pulse starts with the bubble and times the icon's scale.
 */
#include "conversation/ui/bubbles/one_time_bubble.h"

#include "conversation/chat_provider.h"
#include "conversation/one_time_teaser.h"
#include "conversation/ui/bubbles/bubble_text.h"
#include "conversation/ui/bubbles/one_time_viewers.h"
#include "core/async/detach.h"
#include "core/cache/network_image_cache.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/haptics.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace {

// The teaser blurs a small copy: nothing of the picture is readable, and
// the copy is cheap to draw.
constexpr QSize kTeaserDecodeBox(48, 48);
constexpr int kChipPaddingH = 14;
constexpr int kChipPaddingV = 10;
constexpr int kChipIcon = 18;
const QColor kRed(0xE5, 0x39, 0x35);
const QColor kOrange(0xFB, 0x8C, 0x00);

// Runs clockwise from the end of the top left corner. arcTo() wants the box of the full circle, so
// a corner of radius 18 takes a box of 36 and one of radius 4 a box of 8; a sweep of -90 is
// clockwise in Qt. `r` must be at least 36 wide and high, or the arcs overlap.
QPainterPath chipPath(const QRectF &r, bool isMe)
{
    // 18 everywhere but 4 at the bottom corner on the sender's side.
    const double bl = isMe ? 18 : 4;
    const double br = isMe ? 4 : 18;
    QPainterPath path;
    path.moveTo(r.left() + 18, r.top());
    path.lineTo(r.right() - 18, r.top());
    path.arcTo(QRectF(r.right() - 36, r.top(), 36, 36), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + 18);
    path.arcTo(QRectF(r.left(), r.top(), 36, 36), 180, -90);
    path.closeSubpath();
    return path;
}

} // namespace

struct OneTimeBubble::OneTimeLayout : MessageBubble::Layout
{
    // The painted part; the base's `size` is higher for a chip, whose shadow it also holds.
    QRect card;
};

// The bubble is no QObject, so m_watcher serves as the context of the connections: it goes with
// the bubble and cuts them, and a later cache signal cannot reach a dead `this`.
OneTimeBubble::OneTimeBubble(BubbleInputs inputs, BubbleServices services)
    : MessageBubble(std::move(inputs))
    , m_services(services)
    , m_watcher(std::make_unique<QObject>())
{
    // Reads url() at each signal instead of keeping a copy, so inputs set later are matched too.
    // The card's size does not depend on the picture, hence no relayout.
    auto mine = [this](const QString &url) {
        if (isMedia() && url == this->url())
            changed(false);
    };
    QObject::connect(&m_services.images, &NetworkImageCache::imageLoaded, m_watcher.get(), mine);
    QObject::connect(&m_services.images, &NetworkImageCache::imageFailed, m_watcher.get(), mine);
    m_pulse.start();
}

OneTimeBubble::~OneTimeBubble() = default;

double OneTimeBubble::pulseScale(qint64 elapsedMs, int swingMs)
{
    // Also keeps the modulo and the divisions below from dividing by zero.
    if (swingMs <= 0)
        return 1.0;
    const qint64 phase = std::max<qint64>(0, elapsedMs) % (2 * qint64(swingMs));
    // `u` climbs from 0 to 1 in the first swing and falls back in the second. With swings of 800
    // ms, 200 ms gives u = 0.25, eased 0.125 and scale 1.075; 1200 ms is halfway back, with u =
    // 0.5 and scale 1.0.
    const double u = phase < swingMs ? double(phase) / swingMs : double(2 * swingMs - phase) / swingMs;
    // Eased at both ends, as a breath.
    const double eased = u < 0.5 ? 2 * u * u : 1 - 2 * (1 - u) * (1 - u);
    return 1.1 - 0.2 * eased;
}

namespace {

// Draws with the painter scaled by `scale` about `centre`.
template <typename Draw> void scaledAbout(QPainter &painter, QPointF centre, double scale, Draw draw)
{
    // Nothing is saved on this path, so pen and brush set by `draw` stay on the painter; callers
    // set what they need again afterwards.
    if (scale == 1.0) {
        draw();
        return;
    }
    painter.save();
    // Moving the centre to the origin, scaling there and moving back leaves the centre where it
    // was, so the icon swells in place.
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    draw();
    painter.restore();
}

} // namespace

QString OneTimeBubble::url() const
{
    // Of several addresses separated by commas only the first counts: "a.jpg, b.jpg" gives
    // "a.jpg".
    return inputs().message.fileUrl().section(u',', 0, 0).trimmed();
}

bool OneTimeBubble::isMedia() const
{
    return !inputs().message.fileUrl().isEmpty();
}

bool OneTimeBubble::isVideo() const
{
    const QString lower = url().toLower();
    // Either sign is enough, the record's type or the address's ending, which is compared in lower
    // case so that ".MP4" counts too.
    return inputs().message.messageType() == QLatin1String("video") || lower.endsWith(QLatin1String(".mp4"))
        || lower.endsWith(QLatin1String(".mov"));
}

QString OneTimeBubble::title() const
{
    return oneTimeTeaser(inputs().message, inputs().isMe);
}

QString OneTimeBubble::subtitle() const
{
    if (!isMedia())
        return {};
    return inputs().isMe ? QStringLiteral("Вы отправили сгорающее медиа")
                         : QStringLiteral("Нажмите, чтобы просмотреть");
}

std::unique_ptr<MessageBubble::Layout> OneTimeBubble::layout(int limit) const
{
    auto out = std::make_unique<OneTimeLayout>();
    if (isMedia()) {
        out->card = QRect(0, 0, qMin(limit, inputs().maxWidth), kMediaHeight);
    } else {
        // Must be the font paintLayout() draws the title with, or the title no longer fits its
        // chip. A title 120.3 wide needs 28 + 18 + 10 + 120.3 = 176.3, rounded up to 177 unless
        // the limit is smaller.
        const double textWidth = QFontMetricsF(BubbleText::font(14, true)).horizontalAdvance(title());
        const int width = qMin(limit, qCeil(2 * kChipPaddingH + kChipIcon + 10 + textWidth));
        out->card = QRect(0, 0, width, 2 * kChipPaddingV + 22);
    }
    // Room for the soft shadow under the chip.
    out->size = QSize(out->card.width(), out->card.height() + (isMedia() ? 0 : 4));
    BubbleControl teaser;
    teaser.kind = BubbleControl::Kind::teaser;
    // Covers the card alone: a tap on the 4 pixels below a chip is the bubble's own and calls
    // onTap.
    teaser.rect = out->card;
    teaser.id = inputs().message.id().value_or(0);
    out->controls.append(teaser);
    return out;
}

void OneTimeBubble::paintLayout(QPainter &painter, const Layout &base) const
{
    // The base class hands back what layout() built, so the cast meets a OneTimeLayout.
    const auto &out = static_cast<const OneTimeLayout &>(base);
    const QRectF card(out.card);
    if (!isMedia()) {
        // Half the outline's width of 1.2 is taken off each side, so the stroke stays inside the
        // card.
        const QPainterPath path = chipPath(card.adjusted(0.6, 0.6, -0.6, -0.6), inputs().isMe);
        painter.fillPath(path.translated(0, 2), QColor(kRed.red(), kRed.green(), kRed.blue(), 40));
        QLinearGradient gradient(card.topLeft(), card.topRight());
        gradient.setColorAt(0, withOpacity(kRed, 0.12));
        gradient.setColorAt(1, withOpacity(kOrange, 0.12));
        // The gradient is nearly transparent, so the surface colour goes under it to cover the
        // shadow and the chat's background.
        painter.fillPath(path, inputs().scheme.surface);
        painter.fillPath(path, gradient);
        painter.setPen(QPen(kRed, 1.2));
        painter.drawPath(path);
        const QRectF icon(
            card.left() + kChipPaddingH, card.center().y() - kChipIcon / 2.0, kChipIcon, kChipIcon);
        const double scale = isAnimating() ? pulseScale(m_pulse.elapsed(), kTextPulseMs) : 1.0;
        scaledAbout(painter, icon.center(), scale,
            [&] { BubbleText::drawIcon(painter, icon, MaterialIcons::whatshot, kRed); });
        painter.setFont(BubbleText::font(14, true));
        painter.setPen(BubbleText::mainColour(false, inputs().scheme));
        painter.drawText(QRectF(icon.right() + 10, card.top(),
                             card.right() - icon.right() - 10 - kChipPaddingH, card.height()),
            Qt::AlignVCenter | Qt::AlignLeft, title());
        return;
    }

    QPainterPath clip;
    clip.addRoundedRect(card, 16, 16);
    // Limits the rounded clip and the smooth scaling hint to the background; the outline, badge
    // and texts are drawn without them.
    painter.save();
    painter.setClipPath(clip);
    if (isVideo()) {
        painter.fillRect(card, withOpacity(Qt::black, 0.45));
    } else {
        NetworkImageCache &images = m_services.images;
        // Only looks into the cache. On a miss the dark box below stands in until the request is
        // answered; an answer that comes during this paint waits in changed() for its end.
        const QImage small = images.peek(url(), kTeaserDecodeBox);
        if (!small.isNull()) {
            // A tiny copy stretched smooth over the card: a strong blur.
            const QSizeF cover = QSizeF(small.size()).scaled(card.size(), Qt::KeepAspectRatioByExpanding);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // Reducing the shorter side to 8 pixels removes the detail, and stretching smears the
            // rest. A 48 × 36 copy on a 300 × 180 card covers 300 × 225, and the clip cuts 22.5
            // off top and bottom.
            painter.drawImage(QRectF(card.center().x() - cover.width() / 2,
                                  card.center().y() - cover.height() / 2, cover.width(), cover.height()),
                small.scaled(8, 8, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        } else {
            painter.fillRect(card, withOpacity(Qt::black, 0.54));
            // Must stay MemoryOnly: the class promises that no unblurred copy reaches the disk.
            images.request(url(), kTeaserDecodeBox, NetworkImageCache::Storage::MemoryOnly);
        }
    }
    // Lies over all three backgrounds, so the white badge and texts stand out even on a bright
    // picture.
    painter.fillRect(card, withOpacity(Qt::black, 0.45));
    painter.restore();
    painter.setPen(QPen(withOpacity(kRed, 0.3), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);

    // Down the card of 180: the badge's circle spans 30 to 82, or about 85 at the pulse's largest,
    // the title 90 to 110 and the subtitle 112 to 130. Moving the badge moves both texts along.
    const QPointF badge(card.center().x(), card.top() + 56);
    const double scale = isAnimating() ? pulseScale(m_pulse.elapsed(), kMediaPulseMs) : 1.0;
    scaledAbout(painter, badge, scale, [&] {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(Qt::white, 0.18));
        painter.drawEllipse(badge, 26, 26);
        BubbleText::drawIcon(painter, QRectF(badge.x() - 14, badge.y() - 14, 28, 28),
            isVideo() ? MaterialIcons::videocam : MaterialIcons::photo, Qt::white);
    });
    painter.setPen(Qt::white);
    painter.setFont(BubbleText::font(13, true));
    painter.drawText(
        QRectF(card.left() + 8, badge.y() + 34, card.width() - 16, 20), Qt::AlignCenter, title());
    painter.setPen(withOpacity(Qt::white, 0.7));
    painter.setFont(BubbleText::font(11));
    painter.drawText(
        QRectF(card.left() + 8, badge.y() + 56, card.width() - 16, 18), Qt::AlignCenter, subtitle());
}

void OneTimeBubble::activate(const BubbleControl &control, BubbleHost &host)
{
    if (control.kind != BubbleControl::Kind::teaser)
        return;
    QWidget *widget = host.hostWidget();
    // Returns before a viewer is made, so a sender's tap cannot open or burn the message.
    if (inputs().isMe) {
        showSnack(widget, QString::fromUtf8(isMedia() ? kOwnMediaSnack : kOwnTextSnack));
        return;
    }
    if (isMedia())
        openMediaViewer(widget);
    else
        openTextViewer(widget);
}

void OneTimeBubble::openMediaViewer(QWidget *host)
{
    auto *viewer = new OneTimeMediaViewer(
        m_services, inputs().chat, inputs().message.id().value_or(0), url(), isVideo());
    detach(OneTimeMediaViewer::run(viewer, host), QStringLiteral("OneTimeBubble: media viewer"));
}

void OneTimeBubble::openTextViewer(QWidget *host)
{
    // Detached, so the viewer does not wait for the haptic to finish.
    detach(hapticConfirm(), QStringLiteral("OneTimeBubble: haptic"));
    // The text comes from the record the bubble already holds; run() gets the chat and the id as
    // well, with 0 for a message without one.
    auto *viewer = new OneTimeTextViewer(inputs().message.text());
    detach(OneTimeTextViewer::run(viewer, host, inputs().chat, inputs().message.id().value_or(0)),
        QStringLiteral("OneTimeBubble: text viewer"));
}
