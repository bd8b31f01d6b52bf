#pragma once

#include <QAbstractItemDelegate>

class AppContext;
class ChatTilePainter;
class QAbstractItemView;

// The delegate of the groups page: one group or channel row (GroupListModel's
// ValuesRole) in a rounded box, tinted and outlined when selected; no hover
// frame, pin, online mark, lock or bot badge. It reads taps and long presses
// from its list's viewport: a tap opens the conversation, a long press the
// group menu.
class GroupChatTile : public QAbstractItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kOuterGap = 2;
    static constexpr int kSidePadding = 12;
    static constexpr int kVerticalPadding = 11;
    static constexpr int kRowHeight = 2 * kOuterGap + 2 * kVerticalPadding + 48;
    static constexpr int kCornerRadius = 12;

    // Make it once the view has its model.
    GroupChatTile(AppContext &context, QAbstractItemView &view, QObject *parent = nullptr);
    ~GroupChatTile() override;

    ChatTilePainter &painter() const { return *m_painter; }
    // Off: transitions end at once (tests that compare pictures).
    void setAnimationsEnabled(bool enabled);

    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

Q_SIGNALS:
    void tapped(const QModelIndex &index);
    void menuRequested(const QModelIndex &index);

private:
    ChatTilePainter *m_painter;
};
