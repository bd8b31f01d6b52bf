#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>

class GroupSettingsScreenView;
class NetworkImageCache;

// Paints the member rows of the group settings page: avatar, name, role (or
// the custom role's chip in its colour) and the administration buttons the
// signed-in user may use on that member. The header and footer rows hold
// widgets; their height is their widget's.
class GroupMemberDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum class Action { mute, rights, exclude };

    static constexpr int kRowHeight = 64;
    static constexpr int kButtonSize = 40;

    GroupMemberDelegate(const GroupSettingsScreenView &view, NetworkImageCache &images, QObject *parent);

    void setRowWidgets(QWidget *header, QWidget *footer);
    // Asks the view to lay out again after the header or footer changed size.
    void rowWidgetsResized();

    // The buttons of a member's row, in order: none on my own row or the
    // creator's; mute and exclude with the ban right; rights with the roles right.
    QList<Action> actionsFor(const QJsonObject &member) const;
    // Where each of actionsFor's buttons sits in a row.
    static QList<QRect> actionRects(const QRect &row, qsizetype count);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

Q_SIGNALS:
    void actionTriggered(Action action, const QJsonObject &member);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

private:
    void paintMember(QPainter &p, const QRect &row, const QJsonObject &member) const;

    const GroupSettingsScreenView &m_view;
    NetworkImageCache &m_images;
    QPointer<QWidget> m_header;
    QPointer<QWidget> m_footer;
};
