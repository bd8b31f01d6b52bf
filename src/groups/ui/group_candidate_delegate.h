#pragma once

#include <QStyledItemDelegate>

// Paints the contacts of the create dialog as tick rows: the letter avatar
// (in the primary colour while ticked), the name with a "BOT" badge for bots
// and the tick box at the end. A click anywhere on a row, or Space on the
// current one, toggles it.
class GroupCandidateDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 56;

    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;
};
