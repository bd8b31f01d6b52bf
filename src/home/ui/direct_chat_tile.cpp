/*
 * Lays out and draws a chat row from the values its index carries. paint() unpacks them, trims the
 * outer gaps and calls paintRow(), which works from both ends inwards: avatar, trailing column,
 * then name and preview in the width left between them. The shared ChatTilePainter does the
 * drawing and supplies the text measures, so each width has to be asked for before what stands
 * beside it is placed.
 */
#include "home/ui/direct_chat_tile.h"

#include "core/ui/theme/material_icons.h"
#include "home/tile_list_model.h"
#include "home/ui/chat_tile_painter.h"

#include <QPainter>

DirectChatTile::DirectChatTile(ChatTilePainter &painter, QObject *parent)
    : QAbstractItemDelegate(parent)
    , m_painter(painter)
{ }

void DirectChatTile::paintRow(QPainter &p, const QRect &frame, const DirectTileValues &v) const
{
    const QRect inner = frame.adjusted(kSidePadding, kVerticalPadding, -kSidePadding, -kVerticalPadding);
    // QRect::center() rounds down: an inner rect from 10 to 57 has its centre at 33, so the 1
    // brings the avatar's top to 33 + 1 - 24 = 10.
    const QRectF avatar(inner.left(), inner.center().y() + 1 - 24, 48, 48);
    m_painter.paintAvatar(p, avatar, v.avatar, v.name, v.letter, v.avatarUrl, MaterialIcons::person);
    if (v.online)
        m_painter.paintOnlineDot(p, avatar, frame);

    // The trailing column: the pin mark above the badge.
    const bool badge = v.unreadCount >= 1;
    qreal trailing = 0;
    if (v.marks.pinned || badge) {
        trailing
            = std::max<qreal>(v.marks.pinned ? 14 : 0, badge ? m_painter.countBadgeWidth(v.unreadCount) : 0);
        const qreal right = inner.right() + 1;
        // With both marks the column is 14 + 4 + 20 = 38 high and starts 19 above the avatar's
        // centre; the step of 18 below is the icon and the gap.
        const qreal height = (v.marks.pinned ? 14 : 0) + (badge ? 20 : 0) + (v.marks.pinned && badge ? 4 : 0);
        qreal top = avatar.center().y() - height / 2;
        if (v.marks.pinned) {
            m_painter.paintSmallIcon(p, right - 14, top + 7, MaterialIcons::pushPin, 14, 0.5);
            top += 18;
        }
        if (badge) {
            const qreal width = m_painter.countBadgeWidth(v.unreadCount);
            m_painter.paintCountBadge(p, QRectF(right - width, top, width, 20), v.unreadCount, v.id, frame);
        }
        trailing += 8;
    }
    if (!badge)
        m_painter.forgetCountBadge(v.id);

    const qreal left = avatar.right() + 12;
    const qreal width = inner.right() + 1 - trailing - left;
    const int nameHeight = m_painter.nameHeight();
    const int previewHeight = m_painter.previewHeight();
    const qreal top = avatar.center().y() - (nameHeight + 4 + previewHeight) / 2.0;
    const QRectF nameLine(left, top, width, nameHeight);
    const qreal middle = nameLine.center().y();

    // The widths of the marks are summed before the name is painted, so that it can leave room for
    // them; they then follow from the x it returns.
    qreal marks = 0;
    if (v.marks.muted)
        marks += 4 + 14;
    if (v.bot)
        marks += 6 + m_painter.botBadgeWidth();
    qreal x = m_painter.paintName(p, nameLine, v.name, marks);
    if (v.marks.muted)
        x += 4 + m_painter.paintMutedIcon(p, x + 4, middle);
    if (v.bot)
        m_painter.paintBotBadge(p, x + 6, middle, frame);

    QRectF previewLine(left, nameLine.bottom() + 4, width, previewHeight);
    if (v.lock) {
        m_painter.paintSmallIcon(p, left, previewLine.center().y(), MaterialIcons::lock, 12, 0.6);
        // Moves the left edge alone, so the preview gets 16 narrower: 12 for the lock and 4 of
        // gap.
        previewLine.setLeft(left + 16);
    }
    m_painter.paintPreview(p, previewLine, v.preview, v.hasDraft(), v.previewEmphasized);
}

void DirectChatTile::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QVariant values = index.data(TileListModel::ValuesRole);
    if (!values.canConvert<DirectTileValues>())
        return;
    painter->save();
    paintRow(*painter, option.rect.adjusted(0, kOuterGap, 0, -kOuterGap), values.value<DirectTileValues>());
    painter->restore();
}

QSize DirectChatTile::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return { m_painter.rowWidth(), kRowHeight };
}
