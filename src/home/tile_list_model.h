#pragma once

#include <QAbstractListModel>
#include <QList>

#include <optional>

// The common part of the home's two list models: rows keyed by the chat's
// id, brought from one list to the next by removals, inserts and changes,
// so a view keeps its scroll position and repaints only what changed. A
// reset is sent only when most rows moved (the whole list changed) or the
// keys repeat.
class TileListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        // The entry as the home keeps it (QJsonObject).
        EntryRole = Qt::UserRole + 1,
        // The chat's id (qint64).
        IdRole,
        // What the tile shows: DirectTileValues or GroupTileValues.
        ValuesRole,
    };

    // The steps from `before` to `after`: the rows of `before` that keep
    // their relative order stay (the longest such run), the others are
    // removed and the missing ones inserted.
    struct Diff
    {
        bool reset = false;
        // (first, count) in the rows as they stand, from the bottom up.
        QList<std::pair<int, int>> removals;
        // (first, count) in `after`, from the top down.
        QList<std::pair<int, int>> insertions;
        // Indexes in `after` of the rows that stayed.
        QList<int> kept;
    };
    static Diff diff(const QList<qint64> &before, const QList<qint64> &after);

    explicit TileListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    // -1 when no row has this id.
    int rowOfId(qint64 id) const;
    const QList<qint64> &ids() const { return m_ids; }

    // Draws the row of this id selected (none: no row); the desktop split
    // view sets it to the chat open in its right pane.
    void setSelectedId(std::optional<qint64> id);
    std::optional<qint64> selectedId() const { return m_selectedId; }

    // Resets sent so far (for tests and the benchmark).
    int resets() const { return m_resets; }

Q_SIGNALS:
    // The rows were brought up to date (also when nothing changed).
    void updated();

protected:
    // Brings the rows to `nextIds`, whose values the subclass holds ready:
    // it is asked to drop rows, take rows from the next list, and compare
    // a kept row with its next value (true when what is shown changed).
    void applyIds(const QList<qint64> &nextIds);
    virtual void removeStored(int first, int count) = 0;
    virtual void insertStored(int row, int nextFirst, int count) = 0;
    virtual void resetStored() = 0;
    virtual bool updateStored(int row) = 0;

private:
    QList<qint64> m_ids;
    std::optional<qint64> m_selectedId;
    int m_resets = 0;

    virtual void selectionChanged() = 0;
};
