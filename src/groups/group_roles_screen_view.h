#pragma once

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

class AppContext;

// What the role editor holds while it is open; a fresh one each time it opens.
struct GroupRoleDraft
{
    QString name;
    QColor color = QColor(0x9c, 0x27, 0xb0);
    // The five rights in GroupRolesScreenView::rightSwitches() order.
    bool canBan = false;
    bool canDeleteMessages = false;
    bool canStream = false;
    bool canEditInfo = false;
    bool canPin = false;

    bool &right(const QString &key);
    // A name of spaces counts: it is sent trimmed, possibly empty.
    bool ready() const { return !name.isEmpty(); }
};

// A group's custom roles for the roles sheet: the list, a new role and the
// removal of one. It holds no widgets; the sheet rebuilds on changed().
//
// Saves and deletes may overlap, each followed by its own reload. Only the
// newest reload's answer is applied and only it ends the loading, so a
// reload that began before a later change can never bring back what that
// change removed.
class GroupRolesScreenView : public QObject
{
    Q_OBJECT
public:
    GroupRolesScreenView(AppContext &context, qint64 groupId, QObject *parent = nullptr);
    ~GroupRolesScreenView() override;

    qint64 groupId() const { return m_groupId; }
    // The roles as the server listed them; elements that are no object are left out.
    const QJsonArray &roles() const { return m_roles; }
    bool isLoading() const { return m_loading; }

    // --- colours ---
    // The editor's swatches, in the order it shows them; the first is the default.
    static const QList<QColor> &swatches();
    // "#" and six lower-case hexadecimal digits.
    static QString colorHex(const QColor &color);
    // Each "#" read as "FF", then the whole text as hexadecimal ARGB, so "#"
    // with six digits is opaque and six digits alone transparent. Text that
    // is absent or no hexadecimal number gives the editor's purple.
    static QColor readColor(const QJsonValue &value);

    // --- rows ---
    // (switch title, right key) in the editor's order.
    static const QList<QPair<QString, QString>> &rightSwitches();
    // "role_name", or the empty text when it is no text.
    static QString nameOf(const QJsonObject &role);
    // "Ban: Да | Stream: Нет"; a flag counts only as the JSON value true.
    static QString subtitleOf(const QJsonObject &role);
    // The body saveRole posts.
    static QJsonObject roleBody(const GroupRoleDraft &draft);

    // --- operations ---
    QCoro::Task<void> loadRoles();
    // Nothing happens for a draft without a name.
    QCoro::Task<void> saveRole(GroupRoleDraft draft);
    QCoro::Task<void> deleteRole(QJsonObject role);

Q_SIGNALS:
    void changed();

private:
    void setLoading(bool loading);

    AppContext &m_context;
    qint64 m_groupId;
    QJsonArray m_roles;
    bool m_loading = true;
    // The number of the newest loadRoles.
    quint64 m_loadCall = 0;
};
