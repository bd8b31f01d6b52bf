#pragma once

#include <QWidget>

class QAbstractItemDelegate;
class QAbstractItemModel;
class QLabel;
class QListView;
class QStackedLayout;

// The body of the roles and audit log sheets: a progress ring while the
// list loads, the painted list, or a grey line when there is nothing to list.
// The list fills the sheet, so it scrolls within whatever height the sheet
// is dragged to.
class GroupSheetBody : public QWidget
{
public:
    GroupSheetBody(QAbstractItemModel *model, QAbstractItemDelegate *delegate, const QString &listName,
        const QString &emptyText, const QString &emptyName, QWidget *parent);

    QListView *list() const { return m_list; }
    void showState(bool loading, bool empty);

    // The sheet's bold title.
    static QLabel *title(const QString &text, QWidget *parent);

private:
    QStackedLayout *m_stack;
    QWidget *m_loading;
    QListView *m_list;
    QLabel *m_empty;
};
