#pragma once

#include <QStyledItemDelegate>

// Paints an audit entry: a badge with the action's icon, the title line of
// plain-text runs (names bold, the action bold in the primary colour) and the
// time underneath.
class GroupAuditLogDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 72;

    explicit GroupAuditLogDelegate(QObject *parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
