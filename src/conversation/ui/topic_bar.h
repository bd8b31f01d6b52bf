#pragma once

#include <QList>
#include <QWidget>

#include <optional>

class ChatProvider;
class ChatScreenView;
class LocaleProvider;
class QAbstractButton;
class QHBoxLayout;

// The group's topics as one scrolling row of chips: the general chat, one
// "# title" chip per topic in server order, and for admins and creators the
// chip that creates a topic. The chip of the screen's selected topic is
// highlighted; a tap selects it on the screen and in the chat.
class TopicBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 60;

    TopicBar(ChatScreenView &screen, ChatProvider &chat, LocaleProvider &locale, QWidget *parent = nullptr);

    // Rebuilds the chips from the screen's topics and selection.
    void rebuild();
    QList<QAbstractButton *> chips() const { return m_chips; }
    // The text of a topic's chip: "# " and its title (empty when absent).
    static QString chipText(const QJsonObject &topic);

Q_SIGNALS:
    // Admins and creators: the create chip was tapped.
    void createRequested();

private:
    void select(std::optional<qint64> topicId);

    ChatScreenView &m_screen;
    ChatProvider &m_chat;
    LocaleProvider &m_locale;
    QHBoxLayout *m_row = nullptr;
    QList<QAbstractButton *> m_chips;
};
