#pragma once

#include <QJsonArray>
#include <QWidget>

#include <optional>

// "Добавить в папку" for one chat (a user or a group): one row per folder
// of the home, as it last loaded them, with a tick where the folder holds
// the chat and an add mark where it does not; without folders, a hint. It
// closes with the tapped folder's index in `folders`, or empty from
// "Закрыть".
class FolderPickerDialog : public QWidget
{
    Q_OBJECT
public:
    FolderPickerDialog(const QJsonArray &folders, std::optional<qint64> groupId, std::optional<qint64> userId);
};
