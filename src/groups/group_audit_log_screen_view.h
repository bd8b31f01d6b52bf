#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class AppContext;

// A group's audit log for its sheet, read once when the sheet opens. It
// holds no widgets; the sheet rebuilds on changed().
class GroupAuditLogScreenView : public QObject
{
    Q_OBJECT
public:
    // A piece of an entry's title line. Names and action types come from the
    // server: they are painted as plain text, never read as markup.
    struct TitleRun
    {
        enum class Style { plain, name, action };
        QString text;
        Style style = Style::plain;
        bool operator==(const TitleRun &) const = default;
    };

    GroupAuditLogScreenView(AppContext &context, qint64 groupId, QObject *parent = nullptr);
    ~GroupAuditLogScreenView() override;

    qint64 groupId() const { return m_groupId; }
    // The entries in the server's order; elements that are no object are left out.
    const QJsonArray &entries() const { return m_entries; }
    bool isLoading() const { return m_loading; }

    // The badge's icon of an action type, compared exactly (letter case
    // included); any other type, or none, has the generic one.
    static char16_t iconFor(const QString &actionType);
    // "action_type" when it is text, else the empty text.
    static QString actionTypeOf(const QJsonObject &entry);
    // The actor ("Система" when there is none), " выполнил(а) ", the action
    // type, and " над " with the target only when the entry names one.
    static QList<TitleRun> titleRuns(const QJsonObject &entry);
    static QString titleText(const QJsonObject &entry);
    // "created_at" cut before its first "." with its first "T" a space;
    // nullopt when it is no text.
    static std::optional<QString> timeText(const QJsonObject &entry);

    QCoro::Task<void> load();

Q_SIGNALS:
    void changed();

private:
    AppContext &m_context;
    qint64 m_groupId;
    QJsonArray m_entries;
    bool m_loading = true;
};
