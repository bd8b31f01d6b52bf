/*
 * Keeps the server's records as one JSON array and swaps it whole through a model reset; a row out
 * of range gives an empty object from recordAt().
 */
#include "groups/json_rows_model.h"

JsonRowsModel::JsonRowsModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

void JsonRowsModel::setRecords(const QJsonArray &records)
{
    if (records == m_records)
        return;
    beginResetModel();
    m_records = records;
    endResetModel();
}

QJsonObject JsonRowsModel::recordAt(int row) const
{
    return row >= 0 && row < m_records.size() ? m_records.at(row).toObject() : QJsonObject();
}

int JsonRowsModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_records.size());
}

QVariant JsonRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_records.size())
        return {};
    if (role == RecordRole)
        return m_records.at(index.row()).toObject();
    return {};
}
