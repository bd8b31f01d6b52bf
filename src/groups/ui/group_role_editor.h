#pragma once

#include "groups/group_roles_screen_view.h"

#include <QList>
#include <QWidget>

class FormTextField;
class MaterialSwitch;
class QAbstractButton;

// The dialog that makes a custom role: a name, one of five colours and five
// rights. It starts from a fresh draft each time it is made; what it holds
// is gone when it closes. "Создать" hands the draft over by submitted();
// the sheet decides whether it closes.
class GroupRoleEditor : public QWidget
{
    Q_OBJECT
public:
    explicit GroupRoleEditor(QWidget *parent = nullptr);

    // The draft with the name as typed.
    GroupRoleDraft draft() const;

Q_SIGNALS:
    void submitted(const GroupRoleDraft &draft);
    void cancelled();

private:
    void selectColor(int index);

    GroupRoleDraft m_draft;
    FormTextField *m_name;
    QList<QAbstractButton *> m_swatches;
};
