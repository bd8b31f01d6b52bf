#pragma once

#include "home/chat_tile_values.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QRegion>

class AppContext;
class QAbstractItemView;
class QPainter;
class QVariantAnimation;

// What the home's row delegates share: the avatar through the image cache
// at its display size (the letter avatar until it loads or when it fails),
// the name and preview lines, the count badge, the online dot, the bot and
// channel badges, and the animations they run. Texts from the server are
// always drawn as plain text.
//
// Transitions (hover, a badge scaling in) run on a short animation that is
// started again while one is under way; the endless ones (the online dot's
// pulse, the bot badge's shimmer) run while a row that shows them is
// painted. Only the rows concerned are repainted.
class ChatTilePainter : public QObject
{
    Q_OBJECT
public:
    static constexpr int kAvatarSize = 48;
    static constexpr int kBadgeScaleMs = 200;
    static constexpr int kPulseMs = 1000;
    static constexpr int kShimmerMs = 1800;

    ChatTilePainter(AppContext &context, QAbstractItemView &view);
    ~ChatTilePainter() override;

    // Off: transitions end at once and the endless ones hold still (tests
    // that compare pictures).
    void setAnimationsEnabled(bool enabled);
    bool animationsEnabled() const { return m_animationsEnabled; }

    // Milliseconds on the painter's own clock.
    qint64 nowMs() const;
    // How far (0..1) a transition begun at `startedMs` has come; while it has
    // not ended, `row` is painted again on the next frame.
    double progress(qint64 startedMs, int durationMs, const QRect &row);

    // The avatar in a 48 by 48 box; `fallbackIcon` stands in for an empty
    // letter (a group without a name).
    void paintAvatar(QPainter &p, const QRectF &box, TileAvatar kind, const QString &name,
        const QString &letter, const QString &avatarUrl, char16_t fallbackIcon) const;
    // The green dot at the avatar's bottom right, pulsing.
    void paintOnlineDot(QPainter &p, const QRectF &avatarBox, const QRect &row);

    // The name in bold, cut to leave `reserved` pixels of marks after it;
    // returns where the name ends.
    qreal paintName(QPainter &p, const QRectF &line, const QString &name, qreal reserved) const;
    // The marks after the name, each drawn from `left` on the line's middle;
    // each returns its width.
    qreal paintMutedIcon(QPainter &p, qreal left, qreal middle) const;
    qreal botBadgeWidth() const;
    qreal paintBotBadge(QPainter &p, qreal left, qreal middle, const QRect &row);
    qreal channelBadgeWidth() const;
    qreal paintChannelBadge(QPainter &p, qreal left, qreal middle) const;
    // A small icon in the text colour at `opacity`.
    qreal paintSmallIcon(
        QPainter &p, qreal left, qreal middle, char16_t glyph, double size, double opacity) const;

    // The second line: "Черновик: " and the draft, or the preview in the
    // quiet or the emphasised style.
    void paintPreview(
        QPainter &p, const QRectF &line, const QString &preview, bool hasDraft, bool emphasized) const;

    // The unread pill; `key` names the row so that the pill scales in when
    // it first shows (and again after it was gone).
    qreal countBadgeWidth(qint64 count) const;
    void paintCountBadge(QPainter &p, const QRectF &pill, qint64 count, qint64 key, const QRect &row);
    void forgetCountBadge(qint64 key) { m_badgeShownAt.remove(key); }

    // Line heights of the two text lines.
    int nameHeight() const;
    int previewHeight() const;

    AppContext &context() const { return m_context; }
    // Rows are as wide as the list's viewport: a wider hint would give the
    // list a horizontal scroll. (A QListView is set to lay its rows out
    // again on each resize.)
    int rowWidth() const;

private:
    void keepLive(const QRect &row);
    void tick();

    AppContext &m_context;
    QAbstractItemView &m_view;
    bool m_animationsEnabled = true;
    QElapsedTimer m_clock;
    QVariantAnimation *m_transitions;
    QVariantAnimation *m_loop;
    QRegion m_transitionRows;
    QRegion m_liveRows;
    QHash<qint64, qint64> m_badgeShownAt;
};
