#pragma once

#include <QPointer>
#include <QWidget>

class ChatProvider;
class ChatScreenView;
class LocaleProvider;
class QJsonObject;

// "delete_topic_prompt" for one topic, named in brackets after the warning.
// "delete" closes the dialog and deletes the topic through the screen.
class TopicDeleteDialog : public QWidget
{
    Q_OBJECT
public:
    TopicDeleteDialog(ChatScreenView &screen, ChatProvider &chat, LocaleProvider &locale,
        const QJsonObject &topic, QWidget *parent = nullptr);

    // The warning: the text of "delete_topic_desc", " (", the title, ")?".
    static QString descriptionText(const LocaleProvider &locale, const QString &title);

private:
    QPointer<ChatScreenView> m_screen;
    QPointer<ChatProvider> m_chat;
    qint64 m_topicId = 0;
};
