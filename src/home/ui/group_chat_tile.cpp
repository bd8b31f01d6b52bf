/*
 * Paints one group or channel row from its GroupTileValues and reports presses on the list as its
 * own signals. The constructor wires a TilePressTracker to the view, so taps and long presses
 * reach tapped and menuRequested without going through paint(). Painting works from the row's
 * rectangle inwards: frame, avatar, count badge at the right, then the name line and preview in
 * the width that is left. The ChatTilePainter draws those parts and measures them, so the geometry
 * here follows its heights and widths.
 */
#include "home/ui/group_chat_tile.h"

#include "core/app/app_context.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "home/chat_tile_values.h"
#include "home/tile_list_model.h"
#include "home/ui/chat_tile_painter.h"
#include "home/ui/tile_press_tracker.h"

#include <QAbstractItemView>
#include <QPainter>

GroupChatTile::GroupChatTile(AppContext &context, QAbstractItemView &view, QObject *parent)
    : QAbstractItemDelegate(parent)
    , m_painter(new ChatTilePainter(context, view))
{
    // This predicate accepts every index, while HoverChatTile's refuses the saved-messages row.
    auto *presses = new TilePressTracker(view, context.clock(), [](const QModelIndex &) { return true; });
    connect(presses, &TilePressTracker::tapped, this, &GroupChatTile::tapped);
    connect(presses, &TilePressTracker::longPressed, this, &GroupChatTile::menuRequested);
}

GroupChatTile::~GroupChatTile() = default;

void GroupChatTile::setAnimationsEnabled(bool enabled)
{
    m_painter->setAnimationsEnabled(enabled);
}

void GroupChatTile::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // A row whose data is not GroupTileValues is left blank.
    const QVariant data = index.data(TileListModel::ValuesRole);
    if (!data.canConvert<GroupTileValues>())
        return;
    const GroupTileValues v = data.value<GroupTileValues>();
    const ColorScheme &c = AppTheme::current().scheme();
    ChatTilePainter &tiles = *m_painter;
    const QRect frame = option.rect.adjusted(0, kOuterGap, 0, -kOuterGap);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (v.marks.selected) {
        painter->setPen(QPen(withOpacity(c.primary, 0.18), 1));
        painter->setBrush(withOpacity(c.primaryContainer, 0.35));
        // The half-pixel inset keeps the 1-pixel outline inside the frame instead of straddling
        // its edge.
        painter->drawRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    }
    const QRect inner = frame.adjusted(kSidePadding, kVerticalPadding, -kSidePadding, -kVerticalPadding);
    // QRect's integer centre falls one short for an even height, hence the + 1. A 74-pixel row at
    // y 0 has inner from 13 to 60, centre 36, so the avatar starts at 36 + 1 - 24 = 13 and fills
    // the 48 pixels exactly.
    const QRectF avatar(inner.left(), inner.center().y() + 1 - 24, 48, 48);
    tiles.paintAvatar(*painter, avatar, v.avatar, v.name, v.letter, v.avatarUrl,
        v.channel ? MaterialIcons::campaign : MaterialIcons::group);

    const bool badge = v.unreadCount > 0;
    qreal trailing = 0;
    if (badge) {
        const qreal width = tiles.countBadgeWidth(v.unreadCount);
        const QRectF pill(inner.right() + 1 - width, avatar.center().y() - 10, width, 20);
        tiles.paintCountBadge(*painter, pill, v.unreadCount, v.id, option.rect);
        trailing = width + 8;
    } else {
        // A row without unread messages tells the painter so under the same id that
        // paintCountBadge gets.
        tiles.forgetCountBadge(v.id);
    }

    const qreal left = avatar.right() + 14;
    const qreal width = inner.right() + 1 - trailing - left;
    const int nameHeight = tiles.nameHeight();
    const int previewHeight = tiles.previewHeight();
    // Name, a 5-pixel gap and preview are centred on the avatar as one block: heights 20 and 17
    // make 42, so the block starts 21 above the centre.
    const qreal top = avatar.center().y() - (nameHeight + 5 + previewHeight) / 2.0;
    const QRectF nameLine(left, top, width, nameHeight);
    const qreal middle = nameLine.center().y();
    // The width of the marks is summed before the name is painted, because they follow it on the
    // same line. These gaps and sizes must match the painting steps below.
    qreal marks = 0;
    if (v.marks.muted)
        marks += 4 + 14;
    if (v.channel)
        marks += 6 + tiles.channelBadgeWidth();
    qreal x = tiles.paintName(*painter, nameLine, v.name, marks);
    if (v.marks.muted)
        x += 4 + tiles.paintMutedIcon(*painter, x + 4, middle);
    if (v.channel)
        tiles.paintChannelBadge(*painter, x + 6, middle);
    tiles.paintPreview(*painter, QRectF(left, nameLine.bottom() + 5, width, previewHeight), v.preview,
        v.hasDraft(), v.previewEmphasized);
    painter->restore();
}

QSize GroupChatTile::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // The height does not depend on the row, as a list with uniform item sizes needs.
    return { m_painter->rowWidth(), kRowHeight };
}
