#pragma once

#include "core/async/lifetime.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

class AppContext;

// A contact the create dialog offers as a member.
struct GroupCandidate
{
    qint64 id = 0;
    QString username;
    bool isBot = false;
};

// One entry of the join method drop-down.
struct JoinMethodChoice
{
    QString label;
    QString value;
};

// The state of the dialog that creates a group or a channel: the name, the
// channel switch, the join method with its password and the picked members,
// and the create request.
//
// The request outlives the dialog, but its outcome is only shown while the
// dialog is open: once disposed, neither success nor failure is told.
class CreateGroupDialogView : public QObject
{
    Q_OBJECT
public:
    CreateGroupDialogView(AppContext &context, qint64 myId, const QJsonArray &users, QObject *parent = nullptr);
    ~CreateGroupDialogView() override;

    // The contacts offered, in the given order: not the user, not anonymous
    // users, and not an entry whose id reads as neither a number nor decimal
    // text (the server would refuse the whole group for it).
    static QList<GroupCandidate> candidatesOf(const QJsonArray &users, qint64 myId);
    const QList<GroupCandidate> &candidates() const { return m_candidates; }

    // "Открытая" = "open", "По заявкам", "По паролю", "По приглашению".
    static const QList<JoinMethodChoice> &joinMethods();

    const QString &name() const { return m_name; }
    void setName(const QString &name);
    bool isChannel() const { return m_isChannel; }
    void setChannel(bool isChannel);
    const QString &joinMethod() const { return m_joinMethod; }
    // An empty choice is "open".
    void setJoinMethod(const QString &method);
    bool needsPassword() const { return m_joinMethod == QLatin1String("password"); }
    const QString &password() const { return m_password; }
    void setPassword(const QString &password);

    // In the order they were ticked.
    const QList<qint64> &pickedIds() const { return m_pickedIds; }
    bool isPicked(qint64 id) const { return m_picked.contains(id); }
    void setPicked(qint64 id, bool picked);

    bool isBusy() const { return m_busy; }
    bool canCreate() const { return !m_busy && !m_name.trimmed().isEmpty(); }

    // Posts the group. Ends with `created` or `failed` while the dialog is
    // open; busy stays on after a success (the dialog goes away).
    QCoro::Task<void> submit();
    // The dialog has closed: its outcome is shown to nobody.
    void dispose();

Q_SIGNALS:
    void changed();
    // The tick of one member changed.
    void pickedChanged(qint64 id);
    void created(bool isChannel);
    void failed(const QString &error);

private:
    AppContext &m_context;
    QList<GroupCandidate> m_candidates;
    QString m_name;
    bool m_isChannel = false;
    QString m_joinMethod = QStringLiteral("open");
    QString m_password;
    QList<qint64> m_pickedIds;
    QSet<qint64> m_picked;
    bool m_busy = false;
    Lifetime m_lifetime;
};

// The offered contacts as list rows, ticked as the view says.
class GroupCandidateModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, BotRole };

    explicit GroupCandidateModel(CreateGroupDialogView &view, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    // The row of a candidate, -1 when not offered.
    int rowOf(qint64 id) const;

private:
    CreateGroupDialogView &m_view;
};
