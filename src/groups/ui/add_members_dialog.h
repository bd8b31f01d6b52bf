#pragma once

#include <QJsonArray>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

class AddMembersModel;
class ApiClient;
class GroupSettingsScreenView;
class MaterialButton;
class QListView;

// Picks users who are not yet members and adds them in one request. The
// rows are a list view over AddMembersModel, so thousands of users cost
// only the rows on screen. After adding, the dialog closes, the page reloads
// its members and says so; a refusal keeps the dialog and its ticks.
class AddMembersDialog : public QWidget
{
    Q_OBJECT
public:
    AddMembersDialog(GroupSettingsScreenView &view, ApiClient &api, const QJsonArray &users, QWidget *parent = nullptr);

    AddMembersModel *model() const { return m_model; }
    QListView *list() const { return m_list; }

    // The add button's action: sends the ticked ids.
    QCoro::Task<void> addPicked();

private:
    QPointer<GroupSettingsScreenView> m_view;
    ApiClient &m_api;
    qint64 m_groupId;
    AddMembersModel *m_model;
    QListView *m_list = nullptr;
    MaterialButton *m_add = nullptr;
};
