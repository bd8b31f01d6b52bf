#pragma once

#include "home/chat_tile_values.h"

#include <QAbstractItemDelegate>

class ChatTilePainter;

// Paints the inside of a one-to-one row of the chats page (ChatListModel's
// ValuesRole): the avatar with its online dot, the name with the muted mark
// and the bot badge, the lock and the preview, and the trailing pin mark
// and unread badge. It draws no background: HoverChatTile frames it, and is
// the delegate a list uses.
class DirectChatTile : public QAbstractItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kOuterGap = 2;
    static constexpr int kSidePadding = 12;
    static constexpr int kVerticalPadding = 8;
    static constexpr int kRowHeight = 2 * kOuterGap + 2 * kVerticalPadding + 48;

    DirectChatTile(ChatTilePainter &painter, QObject *parent = nullptr);

    // The row in `frame` (the row without its outer gaps).
    void paintRow(QPainter &p, const QRect &frame, const DirectTileValues &v) const;

    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    ChatTilePainter &m_painter;
};
