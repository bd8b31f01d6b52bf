/*
 * Paints the parts of a chat row for a list view and keeps the moving ones alive by repainting
 * their rows. Each animated part works out its state from one shared clock, so the two
 * QVariantAnimation objects serve only as frame ticks and their values are not read. A paint call
 * that is still moving adds its row to a region; the next tick takes that region, empties it and
 * updates those rows, whose painting adds them again if needed. A row that is no longer painted
 * therefore drops out by itself. The width helpers measure with the fonts used for drawing, so
 * that room for badges can be reserved before the name is painted.
 */
#include "home/ui/chat_tile_painter.h"

#include "core/app/app_context.h"
#include "core/cache/network_image_cache.h"
#include "core/net/api_client.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/letter_avatar.h"
#include "home/ui/network_avatar.h"
#include "home/ui/tile_text.h"

#include <QAbstractItemView>
#include <QEasingCurve>
#include <QLinearGradient>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace {

constexpr double kNameSize = 15;
constexpr double kPreviewSize = 13;
constexpr double kBadgeTextSize = 10;
constexpr double kSmallBadgeTextSize = 8;
constexpr double kDotSize = 14;
constexpr double kDotRing = 2.5;
const QColor kOnlineGreen(0x2E, 0xC4, 0x5A);

// Leaves its font and pen set on the painter, so whatever draws text afterwards has to set its
// own.
void drawGlyph(QPainter &p, const QRectF &box, char16_t glyph, double size, const QColor &color)
{
    p.setFont(AppTheme::iconFont(size));
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter, QString(QChar(glyph)));
}

} // namespace

// The painter and both animations are QObject children of the view and are deleted with it, so
// nothing else needs to own them.
ChatTilePainter::ChatTilePainter(AppContext &context, QAbstractItemView &view)
    : QObject(&view)
    , m_context(context)
    , m_view(view)
    , m_transitions(new QVariantAnimation(&view))
    , m_loop(new QVariantAnimation(&view))
{
    // Rows are as wide as the viewport, so the list lays them out again when
    // it is resized; and all rows of a list are one height, which spares it
    // asking each row of a long list.
    if (auto *list = qobject_cast<QListView *>(&view)) {
        list->setResizeMode(QListView::Adjust);
        list->setUniformItemSizes(true);
    }
    m_clock.start();
    m_transitions->setStartValue(0.0);
    m_transitions->setEndValue(1.0);
    // Not the length of any transition: progress() measures that by the clock and starts this
    // animation again if it has run out while a row is still moving.
    m_transitions->setDuration(250);
    connect(m_transitions, &QVariantAnimation::valueChanged, this, [this] {
        // The region is emptied before the update, so the coming paint collects a new set and rows
        // whose transition has ended stay out of it.
        const QRegion rows = std::exchange(m_transitionRows, QRegion());
        m_view.viewport()->update(rows);
    });
    m_loop->setStartValue(0.0);
    m_loop->setEndValue(1.0);
    m_loop->setDuration(1000);
    // Runs without end until tick() finds no live rows or animations are switched off.
    m_loop->setLoopCount(-1);
    connect(m_loop, &QVariantAnimation::valueChanged, this, &ChatTilePainter::tick);

    // A picture that came (or failed) repaints the rows; the cache only
    // tells the address, and few rows are shown at a time.
    NetworkImageCache &images = context.imageCache();
    connect(&images, &NetworkImageCache::imageLoaded, this, [this] { m_view.viewport()->update(); });
    connect(&images, &NetworkImageCache::imageFailed, this, [this] { m_view.viewport()->update(); });
}

ChatTilePainter::~ChatTilePainter() = default;

void ChatTilePainter::setAnimationsEnabled(bool enabled)
{
    m_animationsEnabled = enabled;
    // With both tickers stopped, the full repaint below brings rows to rest: progress() now
    // returns 1 at once and keepLive() does nothing.
    if (!enabled) {
        m_transitions->stop();
        m_loop->stop();
    }
    m_view.viewport()->update();
}

int ChatTilePainter::rowWidth() const
{
    return m_view.viewport()->width();
}

qint64 ChatTilePainter::nowMs() const
{
    return m_clock.elapsed();
}

double ChatTilePainter::progress(qint64 startedMs, int durationMs, const QRect &row)
{
    if (!m_animationsEnabled || durationMs <= 0)
        return 1.0;
    // Time since the start as a share of the duration: a 200 ms transition begun at 1000 and
    // painted at 1050 gives 0.25. The clamp holds it at 1 afterwards, and at 0 for a start that
    // lies ahead of the clock.
    const double t = std::clamp(double(nowMs() - startedMs) / durationMs, 0.0, 1.0);
    if (t < 1.0) {
        // Only an unfinished transition registers its row. The paint that sees 1 draws the final
        // state and asks for no further frame.
        m_transitionRows += row;
        if (m_transitions->state() != QAbstractAnimation::Running)
            m_transitions->start();
    }
    return t;
}

void ChatTilePainter::keepLive(const QRect &row)
{
    if (!m_animationsEnabled)
        return;
    // The row goes in before the loop is started, because a tick that finds the region empty stops
    // the loop again.
    m_liveRows += row;
    if (m_loop->state() != QAbstractAnimation::Running)
        m_loop->start();
}

void ChatTilePainter::tick()
{
    // The rows painted live since the last frame go again; none: the loop
    // has nothing left to move.
    if (m_liveRows.isEmpty()) {
        m_loop->stop();
        return;
    }
    const QRegion rows = std::exchange(m_liveRows, QRegion());
    m_view.viewport()->update(rows);
}

void ChatTilePainter::paintAvatar(QPainter &p, const QRectF &box, TileAvatar kind, const QString &name,
    const QString &letter, const QString &avatarUrl, char16_t fallbackIcon) const
{
    const ColorScheme &c = AppTheme::current().scheme();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(box);

    const auto gradientCircle = [&](const QColor &from, const QColor &to) {
        QLinearGradient gradient(box.topLeft(), box.bottomRight());
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, to);
        p.fillPath(circle, gradient);
    };
    // Serves the Letter kind directly and is handed to paintNetworkAvatar() as a callable for the
    // Image kind. The gradient is chosen from the name, while the character drawn is the separate
    // letter argument, or the fallback glyph when that is empty.
    const auto letterAvatar = [&] {
        const AvatarGradient g = avatarGradientFor(name);
        gradientCircle(g.first, g.second);
        if (letter.isEmpty()) {
            drawGlyph(p, box, fallbackIcon, 24, Qt::white);
        } else {
            p.setFont(textFont(22.8, QFont::Bold));
            p.setPen(Qt::white);
            p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, letter);
        }
    };

    switch (kind) {
    case TileAvatar::SavedMessages:
        gradientCircle(c.primary, c.secondary);
        drawGlyph(p, box, MaterialIcons::bookmark, 21.6, Qt::white);
        break;
    case TileAvatar::News: {
        const AvatarGradient g = avatarGradientFor(name);
        gradientCircle(g.first, g.second);
        drawGlyph(p, box, MaterialIcons::newspaper, 26.4, Qt::white);
        break;
    }
    case TileAvatar::Letter:
        letterAvatar();
        break;
    case TileAvatar::Image:
        paintNetworkAvatar(p, m_context, box, avatarUrl, letterAvatar);
        break;
    }
    p.restore();
}

void ChatTilePainter::paintOnlineDot(QPainter &p, const QRectF &avatarBox, const QRect &row)
{
    const ColorScheme &c = AppTheme::current().scheme();
    double opacity = 1.0;
    if (m_animationsEnabled) {
        // 1.0 down to 0.5 and back, a second each way.
        const double phase = double(nowMs() % (2 * kPulseMs)) / kPulseMs;
        // Folds the phase into a triangle wave: 500 ms gives phase 0.5 and t 0.5, and 1500 ms
        // gives phase 1.5 and again t 0.5, which the curve turns into an opacity of 0.75. The
        // phase comes from the shared clock, so all dots of a list pulse in step.
        const double t = phase <= 1.0 ? phase : 2.0 - phase;
        opacity = 1.0 - 0.5 * QEasingCurve(QEasingCurve::InOutSine).valueForProgress(t);
        // Without this the dot would freeze at its present opacity, since nothing else asks for
        // the next frame.
        keepLive(row);
    }
    const QRectF dot(avatarBox.right() - kDotSize, avatarBox.bottom() - kDotSize, kDotSize, kDotSize);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity);
    p.setPen(Qt::NoPen);
    // A disc of 14 in the surface colour goes under the green one, which is inset by 2.5 on each
    // side to 9, leaving a ring that sets the dot off from the avatar.
    p.setBrush(c.surface);
    p.drawEllipse(dot);
    p.setBrush(kOnlineGreen);
    p.drawEllipse(dot.adjusted(kDotRing, kDotRing, -kDotRing, -kDotRing));
    p.restore();
}

int ChatTilePainter::nameHeight() const
{
    return QFontMetrics(textFont(kNameSize, QFont::Bold)).height();
}

int ChatTilePainter::previewHeight() const
{
    return QFontMetrics(textFont(kPreviewSize, QFont::Normal)).height();
}

// The reserved width only shortens the text; the value returned is where the shown text really
// ends, so marks can follow a short name closely. On a line from 72 that is 200 wide with 40
// reserved, a name of 90 pixels returns 162, while a longer one is cut to fit 160 and ends by 232.
// A reserve wider than the line leaves no room rather than a negative one.
qreal ChatTilePainter::paintName(QPainter &p, const QRectF &line, const QString &name, qreal reserved) const
{
    const QFont font = textFont(kNameSize, QFont::Bold);
    const QFontMetricsF metrics(font);
    const qreal room = std::max<qreal>(0, line.width() - reserved);
    const QString shown = metrics.elidedText(oneLine(name), Qt::ElideRight, room);
    p.setFont(font);
    p.setPen(AppTheme::current().scheme().onSurface);
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    return line.left() + metrics.horizontalAdvance(shown);
}

qreal ChatTilePainter::paintSmallIcon(
    QPainter &p, qreal left, qreal middle, char16_t glyph, double size, double opacity) const
{
    const QRectF box(left, middle - size / 2, size, size);
    drawGlyph(p, box, glyph, size, withOpacity(AppTheme::current().scheme().onSurface, opacity));
    return size;
}

qreal ChatTilePainter::paintMutedIcon(QPainter &p, qreal left, qreal middle) const
{
    return paintSmallIcon(p, left, middle, MaterialIcons::volumeOff, 14, 0.6);
}

qreal ChatTilePainter::botBadgeWidth() const
{
    // Has to use the same font arguments as paintBotBadge(), or the text would no longer fit the
    // box measured here; the added 10 is the room around the centred text.
    const QFontMetricsF metrics(textFont(kSmallBadgeTextSize, QFont::Bold, 0.3));
    return metrics.horizontalAdvance(QString::fromUtf16(tile::kBotBadge)) + 10;
}

qreal ChatTilePainter::paintBotBadge(QPainter &p, qreal left, qreal middle, const QRect &row)
{
    const QRectF box(left, middle - 7, botBadgeWidth(), 14);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(box, 4, 4);
    QLinearGradient colours(box.topLeft(), box.topRight());
    colours.setColorAt(0.0, QColor(0xEA, 0x43, 0x35));
    colours.setColorAt(0.33, QColor(0x42, 0x85, 0xF4));
    colours.setColorAt(0.66, QColor(0x34, 0xA8, 0x53));
    colours.setColorAt(1.0, QColor(0xFB, 0xBC, 0x05));
    p.fillPath(shape, colours);
    if (m_animationsEnabled) {
        // A white band sweeps across and back.
        const double phase = double(nowMs() % (2 * kShimmerMs)) / kShimmerMs;
        const double t = phase <= 1.0 ? phase : 2.0 - phase;
        // The band's centre travels from 0.4 of the width before the left edge to 0.4 past the
        // right one. The band reaches 0.3 to either side, so it is wholly outside the badge at
        // both turning points and never jumps into view. For a badge 30 wide the centre runs from
        // -12 to 42, with 9 on each side.
        const qreal x = box.left() - box.width() * 0.4 + t * box.width() * 1.8;
        QLinearGradient shimmer(QPointF(x - box.width() * 0.3, 0), QPointF(x + box.width() * 0.3, 0));
        shimmer.setColorAt(0, QColor(255, 255, 255, 0));
        shimmer.setColorAt(0.5, QColor(255, 255, 255, 153));
        shimmer.setColorAt(1, QColor(255, 255, 255, 0));
        // The shimmer is filled as a plain rectangle, so without the clip it would spill over the
        // rounded corners.
        p.setClipPath(shape);
        p.fillRect(box, shimmer);
        keepLive(row);
    }
    p.setClipping(false);
    p.setFont(textFont(kSmallBadgeTextSize, QFont::Bold, 0.3));
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, QString::fromUtf16(tile::kBotBadge));
    p.restore();
    return box.width();
}

qreal ChatTilePainter::channelBadgeWidth() const
{
    const QFontMetricsF metrics(textFont(kSmallBadgeTextSize, QFont::Bold));
    return metrics.horizontalAdvance(QString::fromUtf16(tile::kChannelBadge)) + 12;
}

qreal ChatTilePainter::paintChannelBadge(QPainter &p, qreal left, qreal middle) const
{
    const ColorScheme &c = AppTheme::current().scheme();
    const QRectF box(left, middle - 8, channelBadgeWidth(), 16);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(c.primary, 0.15));
    p.drawRoundedRect(box, 6, 6);
    p.setFont(textFont(kSmallBadgeTextSize, QFont::Bold));
    p.setPen(c.primary);
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, QString::fromUtf16(tile::kChannelBadge));
    p.restore();
    return box.width();
}

void ChatTilePainter::paintPreview(
    QPainter &p, const QRectF &line, const QString &preview, bool hasDraft, bool emphasized) const
{
    const ColorScheme &c = AppTheme::current().scheme();
    const QString text = oneLine(preview);
    // A draft takes precedence over emphasis, which is ignored here. The prefix is drawn whole and
    // only the draft text is elided, into what remains of the line; if the prefix is wider than
    // the line, that remainder counts as zero.
    if (hasDraft) {
        const QFont prefixFont = textFont(kPreviewSize, QFont::DemiBold);
        const QString prefix = QString::fromUtf16(tile::kDraftPrefix);
        const qreal prefixWidth = QFontMetricsF(prefixFont).horizontalAdvance(prefix);
        p.setFont(prefixFont);
        p.setPen(c.error);
        p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, prefix);
        const QFont draftFont = textFont(kPreviewSize, QFont::Normal);
        const QRectF rest = line.adjusted(prefixWidth, 0, 0, 0);
        p.setFont(draftFont);
        p.setPen(c.onSurfaceVariant);
        p.drawText(rest, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            QFontMetricsF(draftFont).elidedText(text, Qt::ElideRight, std::max<qreal>(0, rest.width())));
        return;
    }
    const QFont font = textFont(kPreviewSize, emphasized ? QFont::DemiBold : QFont::Normal);
    p.setFont(font);
    p.setPen(emphasized ? c.onSurface : withOpacity(c.onSurfaceVariant, 0.8));
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetricsF(font).elidedText(text, Qt::ElideRight, line.width()));
}

qreal ChatTilePainter::countBadgeWidth(qint64 count) const
{
    const QFontMetricsF metrics(textFont(kBadgeTextSize, QFont::Bold));
    // The minimum of 20 keeps short counts from making a sliver: a number measuring 6 pixels would
    // need 18 and gets 20, while one measuring 18 gets 30.
    return std::max<qreal>(20, metrics.horizontalAdvance(QString::number(count)) + 12);
}

void ChatTilePainter::paintCountBadge(
    QPainter &p, const QRectF &pill, qint64 count, qint64 key, const QRect &row)
{
    const ColorScheme &c = AppTheme::current().scheme();
    // The first paint for a key records the time, and later paints reuse it, so a changed count
    // does not start the scaling again. The entry stays until forgetCountBadge() removes it, after
    // which the next paint scales the pill in anew.
    auto shown = m_badgeShownAt.find(key);
    if (shown == m_badgeShownAt.end())
        shown = m_badgeShownAt.insert(key, nowMs());
    const double t = progress(*shown, kBadgeScaleMs, row);
    // OutBack passes 1 before settling, so the pill is briefly larger than its final rectangle.
    const double scale = QEasingCurve(QEasingCurve::OutBack).valueForProgress(t);
    // Nothing is visible yet at the very start, but progress() has already registered the row, so
    // the next frame still comes.
    if (scale <= 0.01)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // With the origin at the pill's centre, scaling grows it evenly from the middle; the box is
    // then laid out around (0, 0).
    p.translate(pill.center());
    p.scale(scale, scale);
    const QRectF box(-pill.width() / 2, -pill.height() / 2, pill.width(), pill.height());
    p.setPen(Qt::NoPen);
    p.setBrush(c.primary);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setFont(textFont(kBadgeTextSize, QFont::Bold));
    // White on the light theme's primary; the dark theme's primary is light.
    p.setPen(c.onPrimary);
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, QString::number(count));
    p.restore();
}
