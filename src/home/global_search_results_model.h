#pragma once

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>

class GlobalSearchScreenView;

// The rows of the search page's result list: a section title, then its
// hits, for the contacts and then the global hits. The rows are laid out
// again only when the results or the category change; the keyboard
// selection is no data of theirs (the delegate repaints its two rows).
class GlobalSearchResultsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum class Kind { contactsTitle, globalTitle, hit };

    struct Row
    {
        Kind kind = Kind::hit;
        int hit = -1; // position in the combined result list; -1 for a title
    };

    explicit GlobalSearchResultsModel(GlobalSearchScreenView &view, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const Row &row(int row) const { return m_rows.at(row); }
    // The hit a row shows, and the row of a hit; -1 when there is none.
    int hitAt(int row) const;
    int rowOfHit(int hit) const;
    // The hit of a row, or an empty object.
    QJsonObject item(int row) const;
    bool isContact(int row) const;

private:
    void rebuild();

    GlobalSearchScreenView &m_view;
    QList<Row> m_rows;
};
