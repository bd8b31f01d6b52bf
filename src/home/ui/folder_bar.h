#pragma once

#include <QJsonArray>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

// The strip of folder chips above both list pages: "Все чаты" and one chip
// per folder (its icon, its name and, above 0, its unread total). A tap
// selects; the selection itself belongs to the home screen. Creating and
// managing folders come with the folder screens.
class FolderBar : public QWidget
{
    Q_OBJECT
public:
    using SelectAction = std::function<void(std::optional<qint64>)>;

    explicit FolderBar(SelectAction onSelect, QWidget *parent = nullptr);

    // Builds the chips again from the home's lists.
    void setFolders(const QJsonArray &folders, std::optional<qint64> selectedFolderId,
        const QJsonArray &users, const QJsonArray &groups);

    static constexpr int kHeight = 48;

private:
    SelectAction m_onSelect;
    QWidget *m_strip = nullptr;
    QHBoxLayout *m_chips = nullptr;
};
