#pragma once

#include <QJsonObject>
#include <QWidget>

class AppContext;
class QVBoxLayout;

// The group menu of a group or channel row as a bottom sheet: the group's
// header and four entries. It closes with the chosen Action (as an int) and
// acts on nothing itself.
class GroupMenuSheet : public QWidget
{
    Q_OBJECT
public:
    enum class Action { mute = 1, settings, folders, leave };

    GroupMenuSheet(AppContext &context, const QJsonObject &group, bool isChannel, bool muted);

private:
    void addEntry(const QString &name, char16_t icon, const QString &text, Action action, bool danger = false);

    QVBoxLayout *m_column;
};
