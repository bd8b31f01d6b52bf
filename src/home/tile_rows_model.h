#pragma once

#include "home/tile_list_model.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>

#include <optional>

class UsersListScreenView;

// What a page's rows are made from. The view state says "changed" as a
// load starts and twice as one ends: a page compares these and makes its
// rows once.
struct TileInputs
{
    QJsonArray entries;
    QJsonArray folders;
    std::optional<qint64> folderId;
    QStringList pinned;
    QStringList muted;
    QHash<QString, QString> drafts;
    friend bool operator==(const TileInputs &, const TileInputs &) = default;
};

// The rows of one home page, each an entry with the values its tile shows
// (DirectTileValues or GroupTileValues), following the view state's changes
// by itself.
//
// Roles: Qt::DisplayRole the name, Qt::AccessibleTextRole the page's prefix
// and the name, EntryRole the entry, IdRole the id, ValuesRole the values.
template <class Values> class TileRowsModel : public TileListModel
{
public:
    // Reads the view state again; called on each of its changes.
    void refresh()
    {
        if (!m_view)
            return;
        TileInputs next = inputs();
        if (m_inputs && *m_inputs == next) {
            Q_EMIT updated();
            return;
        }
        m_inputs = std::move(next);
        const QJsonArray entries = pageEntries();
        m_next.clear();
        m_next.reserve(entries.size());
        QList<qint64> ids;
        ids.reserve(entries.size());
        for (const QJsonValue &entry : entries) {
            const QJsonObject object = entry.toObject();
            m_next.append(Row { object, valuesFor(object) });
            ids.append(m_next.last().values.id);
        }
        applyIds(ids);
        m_next.clear();
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const Row &row = m_rows.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
            return row.values.name;
        case Qt::AccessibleTextRole:
            return m_accessiblePrefix + row.values.name;
        case EntryRole:
            return row.entry;
        case IdRole:
            return row.values.id;
        case ValuesRole:
            return QVariant::fromValue(row.values);
        default:
            return {};
        }
    }

    const Values &values(int row) const { return m_rows.at(row).values; }
    const QJsonObject &entry(int row) const { return m_rows.at(row).entry; }

protected:
    TileRowsModel(UsersListScreenView &view, QString accessiblePrefix, QObject *parent)
        : TileListModel(parent)
        , m_view(&view)
        , m_accessiblePrefix(std::move(accessiblePrefix))
    { }

    // The page's entries in its order, what they are made from, and the
    // values of one, all read from the view state now.
    virtual QJsonArray pageEntries() const = 0;
    virtual TileInputs inputs() const = 0;
    virtual Values valuesFor(const QJsonObject &entry) const = 0;

    // The next refresh makes every row again (a changed text they show).
    void remake()
    {
        m_inputs.reset();
        refresh();
    }

    QPointer<UsersListScreenView> m_view;

private:
    struct Row
    {
        QJsonObject entry;
        Values values;
    };

    void removeStored(int first, int count) override { m_rows.remove(first, count); }
    void insertStored(int row, int nextFirst, int count) override
    {
        m_rows = m_rows.first(row) + m_next.mid(nextFirst, count) + m_rows.sliced(row);
    }
    void resetStored() override { m_rows = m_next; }
    bool updateStored(int row) override
    {
        Row &stored = m_rows[row];
        const bool changed = !(stored.values == m_next[row].values);
        // Fields no tile shows (a block flag) still reach the row menu.
        stored = std::move(m_next[row]);
        return changed;
    }
    void selectionChanged() override { remake(); }

    QString m_accessiblePrefix;
    std::optional<TileInputs> m_inputs;
    QList<Row> m_rows;
    QList<Row> m_next;
};
