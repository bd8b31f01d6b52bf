#pragma once

#include <QCoro/QCoroTask>
#include <QSet>
#include <QWidget>

class AppContext;
class BlockedUsersScreenView;
struct BlockedUserEntry;
class IconButton;
class QLineEdit;

// The page "Заблокированные контакты": the users the signed-in user blocked,
// a search over them, and a button per row that unblocks at once. Its state
// and operations are in BlockedUsersScreenView.
class BlockedUsersScreen : public QWidget
{
    Q_OBJECT
public:
    explicit BlockedUsersScreen(AppContext &context, QWidget *parent = nullptr);

    BlockedUsersScreenView *view() const { return m_view; }
    QLineEdit *searchField() const { return m_search; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void build();
    QWidget *makeRow(const BlockedUserEntry &entry, QWidget *parent);
    QCoro::Task<void> openProfile(qint64 userId);

    AppContext &m_context;
    BlockedUsersScreenView *m_view;
    QWidget *m_searchBox;
    QLineEdit *m_search;
    IconButton *m_clear;
    QWidget *m_content;
    // What the last build showed: only what comes anew fades in, not every
    // row again on each search key or unblock.
    QSet<qint64> m_shownRows;
    bool m_emptyShown = false;
};
