#pragma once

#include <QPointer>
#include <QWidget>

class ChatScreenView;
class FormTextField;
class LocaleProvider;
class MaterialButton;

// "create_topic": one field for the topic's name, focused as the dialog
// opens. "create" hands the name to the screen, which closes the dialog once
// the server has the topic; a blank name or a refusal keeps it open.
class TopicCreateDialog : public QWidget
{
    Q_OBJECT
public:
    TopicCreateDialog(ChatScreenView &screen, LocaleProvider &locale, QWidget *parent = nullptr);

    FormTextField *nameField() const { return m_name; }
    MaterialButton *createButton() const { return m_create; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void create();

    QPointer<ChatScreenView> m_screen;
    FormTextField *m_name;
    MaterialButton *m_create;
    // One request at a time: a second click while the server answers would
    // make the topic twice.
    bool m_creating = false;
};
