#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>

class AppContext;
class QWidget;

// One user of the blocked list as GET "/blocked_users" gives them.
struct BlockedUserEntry
{
    qint64 id = 0;
    std::optional<QString> username;
    std::optional<QString> handle;
    // Normalised; empty for none.
    QString avatarUrl;

    // An item that is no object, or has no integer id, gives nothing: without
    // an id no operation could reach the user.
    static std::optional<BlockedUserEntry> fromJson(const QJsonValue &item, const AppContext &context);
    // "User" without a username.
    QString name() const;
};

// The state and operations of a BlockedUsersScreen: the blocked users, the
// search over them and the unblocks under way.
class BlockedUsersScreenView : public QObject
{
    Q_OBJECT
public:
    BlockedUsersScreenView(AppContext &context, QWidget *screen);

    const QList<BlockedUserEntry> &allRows() const { return m_allRows; }
    const QList<BlockedUserEntry> &filteredRows() const { return m_filteredRows; }
    bool loading() const { return m_loading; }
    bool isBusy(qint64 id) const { return m_busyIds.contains(id); }
    std::optional<qint64> myId() const { return m_myId; }

    QCoro::Task<void> load();
    void search(const QString &text);
    // A second press while the first runs does nothing.
    QCoro::Task<void> unblock(qint64 id, QString name);

signals:
    void changed();
    void snack(const QString &message, bool isError);

private:
    bool shown() const;

    AppContext &m_context;
    QPointer<QWidget> m_screen;
    QList<BlockedUserEntry> m_allRows;
    QList<BlockedUserEntry> m_filteredRows;
    bool m_loading = true;
    QSet<qint64> m_busyIds;
    std::optional<qint64> m_myId;
};
