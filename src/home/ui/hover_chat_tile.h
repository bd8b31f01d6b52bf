#pragma once

#include <QAbstractItemDelegate>
#include <QHash>
#include <QJsonObject>
#include <QPoint>

#include <optional>

class AppContext;
class ChatTilePainter;
class DirectChatTile;
class QAbstractItemView;

// The hover state of one row's frame: on while the mouse is over the row.
// It is false whenever a frame is made; `changedAtMs` and `from` let the
// tint run from where it stood.
struct HoverChatTileView
{
    bool isHovered = false;
    qint64 changedAtMs = 0;
    double from = 0;
};

// The delegate of the chats page: each one-to-one row (DirectChatTile) in a
// frame that tints when the row is selected or under the mouse, and, while
// hovered, a pin button at its right. Rows are read from ChatListModel's
// roles.
//
// It watches its list's viewport itself: hover per row, the pin button's
// press (with the feedback of hapticTap), taps and long presses. The page
// connects the signals: a tap opens the chat, a long press opens the row
// menu (never for the saved-messages row), a pin press toggles the pin.
class HoverChatTile : public QAbstractItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kHoverMs = 150;
    static constexpr int kPinScaleMs = 150;
    static constexpr int kPinButtonSize = 32;
    static constexpr int kPinButtonRightGap = 14;
    static constexpr int kCornerRadius = 12;

    // Hover works on `view` from now on (its viewport tracks the mouse);
    // make it once the view has its model.
    HoverChatTile(AppContext &context, QAbstractItemView &view, QObject *parent = nullptr);
    ~HoverChatTile() override;

    ChatTilePainter &painter() const { return *m_painter; }
    // Off: transitions end at once and the pulse and shimmer hold still.
    void setAnimationsEnabled(bool enabled);

    // The row under the mouse (its id), if any.
    std::optional<qint64> hoveredId() const { return m_hoveredId; }
    HoverChatTileView hoverState(qint64 id) const { return m_hover.value(id); }
    // Where the pin button of the row shows, in viewport coordinates; empty
    // while the row is not hovered.
    QRect pinButtonRect(const QModelIndex &index) const;

    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

Q_SIGNALS:
    void tapped(const QModelIndex &index);
    void menuRequested(const QModelIndex &index);
    void togglePinRequested(const QJsonObject &entry);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void hoverAt(std::optional<QPoint> position);
    double hoverValue(qint64 id, const QRect &row) const;
    static QRect pinButtonIn(const QRect &frame);

    QAbstractItemView &m_view;
    // Kept apart from the view: the viewport still gets events while the
    // view is being destroyed around it.
    QWidget *m_viewport;
    ChatTilePainter *m_painter;
    DirectChatTile *m_row;
    std::optional<QPoint> m_mouse;
    std::optional<qint64> m_hoveredId;
    QHash<qint64, HoverChatTileView> m_hover;
};
