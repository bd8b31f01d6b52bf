#pragma once

#include <QAbstractListModel>
#include <QJsonArray>
#include <QJsonObject>

// One row per record of a list the server sent, for a painted list view.
// Each row gives its record under RecordRole.
class JsonRowsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { RecordRole = Qt::UserRole + 1 };

    explicit JsonRowsModel(QObject *parent = nullptr);

    // Replaces every row; the same list again changes nothing, so a rebuild
    // of the sheet keeps the scroll position.
    void setRecords(const QJsonArray &records);
    QJsonObject recordAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QJsonArray m_records;
};
