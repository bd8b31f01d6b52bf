#pragma once

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>

class GlobalSearchScreenView;

// The recent searches that the page's category admits, one row each, laid
// out again when the recents or the category change.
class GlobalSearchRecentsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit GlobalSearchRecentsModel(GlobalSearchScreenView &view, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QJsonObject item(int row) const;

private:
    void rebuild();

    GlobalSearchScreenView &m_view;
    QList<QJsonObject> m_rows;
};
