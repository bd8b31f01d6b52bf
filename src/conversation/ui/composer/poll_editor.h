#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class ChatProvider;
class FormTextField;
class MaterialSwitch;
class QVBoxLayout;

// "Создать опрос": a question, two or more options, anonymous votes (on at
// first) and a quiz mode with one correct option. "Отправить" sends the
// non-empty options in order; without a question or with fewer than two
// options it only gives the alert and stays open.
class PollEditor : public QWidget
{
    Q_OBJECT
public:
    // A failed send is reported on host (the composer).
    PollEditor(ChatProvider &chat, QWidget *host, QWidget *parent = nullptr);

    struct Poll
    {
        QString question;
        QStringList options;
        int correctId = -1;
    };
    // What "Отправить" sends, or none when the poll is incomplete. The correct
    // id is the marked field's position among the options sent; -1 when the
    // poll is no quiz, nothing is marked, or the marked field is empty (so it
    // can never point at another option).
    static std::optional<Poll> pollToSend(
        const QString &question, const QStringList &optionTexts, bool isQuiz, int correctIndex);

    FormTextField *questionField() const { return m_question; }
    QList<FormTextField *> optionFields() const { return m_optionFields; }
    MaterialSwitch *anonymousSwitch() const { return m_anonymous; }
    MaterialSwitch *quizSwitch() const { return m_quiz; }
    int correctIndex() const { return m_correctIndex; }

private:
    void rebuildOptions();
    void send();

    QPointer<ChatProvider> m_chat;
    QPointer<QWidget> m_host;
    FormTextField *m_question;
    MaterialSwitch *m_anonymous;
    MaterialSwitch *m_quiz;
    QVBoxLayout *m_optionRows;
    QList<FormTextField *> m_optionFields;
    QStringList m_options { QString(), QString() };
    bool m_isAnonymous = true;
    bool m_isQuiz = false;
    int m_correctIndex = -1;
};
