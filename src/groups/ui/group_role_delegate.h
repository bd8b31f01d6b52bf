#pragma once

#include <QJsonObject>
#include <QStyledItemDelegate>

// Paints a custom role's row: a card bordered in the role's colour, its round
// avatar, the name in that colour, the ban and stream rights, and a red
// delete button, the row's only control.
class GroupRoleDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 80;

    explicit GroupRoleDelegate(QObject *parent = nullptr);

    // Where the delete button sits in a row.
    static QRect deleteRect(const QRect &row);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

Q_SIGNALS:
    void deleteClicked(const QJsonObject &role);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;
};
