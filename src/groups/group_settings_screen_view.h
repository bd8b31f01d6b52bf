#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

class AppContext;

// The state and actions of a group's settings page that end-to-end
// encryption needs: the group, the local user's role and rights, the member
// list, and the switch that turns encryption on. It holds no widgets; the
// page shows snacks for snackRequested() and rebuilds on changed().
class GroupSettingsScreenView : public QObject
{
    Q_OBJECT
public:
    GroupSettingsScreenView(AppContext &context, qint64 groupId, qint64 myId, QObject *parent = nullptr);

    qint64 groupId() const { return m_groupId; }
    qint64 myId() const { return m_myId; }
    bool isBusy() const { return m_busy; }
    bool isEncrypted() const { return m_encrypted; }
    // Member records (at least "id"), as the group's member list gives them.
    const QJsonArray &members() const { return m_members; }

    void setMembers(QJsonArray members);
    // The local user's place in the group: its creator, and its rights map.
    void setRole(bool isCreator, QJsonObject rights);

    // The creator has every right; others when their rights map holds true or 1.
    bool hasRight(const QString &right) const;

    // Reads whether this device holds the group's key.
    QCoro::Task<void> loadEncryption();
    // "Активировать": a new group key, stored here and sealed for every other
    // member with a readable public key, then the notice to the group.
    QCoro::Task<void> enableE2ee();

Q_SIGNALS:
    void changed();
    void snackRequested(const QString &text, bool isError);

private:
    AppContext &m_context;
    qint64 m_groupId;
    qint64 m_myId;
    QJsonArray m_members;
    bool m_isCreator = false;
    QJsonObject m_rights;
    bool m_busy = false;
    bool m_encrypted = false;
};
