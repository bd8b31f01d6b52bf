#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

class GroupSettingsScreenView;

// How long to mute a member: four buttons, "unmute" last and in green. A
// button that the server refuses leaves the dialog open and says nothing.
class MuteMemberDialog : public QWidget
{
    Q_OBJECT
public:
    MuteMemberDialog(GroupSettingsScreenView &view, qint64 userId, QWidget *parent = nullptr);

    // Mutes for `minutes` (0 lifts it) and closes the dialog once the server agreed.
    QCoro::Task<void> mute(int minutes);

private:
    QPointer<GroupSettingsScreenView> m_view;
    qint64 m_userId;
};
