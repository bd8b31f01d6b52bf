#pragma once

#include "home/home_routes.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class AppContext;
class CreateGroupDialogView;
class FormTextField;
class GroupCandidateModel;
class MaterialButton;
class MaterialSwitch;
class QComboBox;
class QListView;

// The dialog that creates a group or a channel: the name, the channel
// switch, the join method (with the password for "password") and the
// members ticked among the contacts. It shows its CreateGroupDialogView.
class CreateGroupDialog : public QWidget
{
    Q_OBJECT
public:
    CreateGroupDialog(AppContext &context, CreateGroupDialogArguments arguments, qint64 myId,
        QWidget *parent = nullptr);

    CreateGroupDialogView &view() const { return *m_view; }
    FormTextField *nameField() const { return m_name; }
    MaterialSwitch *channelSwitch() const { return m_channel; }
    QComboBox *methodBox() const { return m_method; }
    FormTextField *passwordField() const { return m_password; }
    QListView *memberList() const { return m_members; }
    MaterialButton *createButton() const { return m_create; }

    // 440 x 520 where the window has room; the member list gives way in a
    // smaller one.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kWidth = 440;
    static constexpr int kHeight = 520;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onViewChanged();
    void onCreated(bool isChannel);
    void joinByCode();
    void closeDialog();

    CreateGroupDialogArguments m_arguments;
    CreateGroupDialogView *m_view;
    GroupCandidateModel *m_model;
    FormTextField *m_name;
    MaterialSwitch *m_channel;
    QComboBox *m_method;
    FormTextField *m_password;
    QListView *m_members;
    MaterialButton *m_create;
    QString m_createLabel;
    bool m_watching = false;
};
