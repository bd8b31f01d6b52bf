#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <optional>

class ChatProvider;
class ChatScreenView;
class Clock;
class ClockTimer;
class LocaleProvider;
class QAbstractButton;
class QHBoxLayout;

// The group's topics as one scrolling row of chips: the general chat, one
// "# title" chip per topic in server order, and for admins and creators the
// chip that creates a topic. The chip of the screen's selected topic is
// highlighted; a tap selects it on the screen and in the chat. Admins and
// creators open the delete dialog by holding a topic's chip.
class TopicBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 60;
    // A press that moves further than this is a scroll, not a hold.
    static constexpr int kSlopPx = 10;

    TopicBar(ChatScreenView &screen, ChatProvider &chat, LocaleProvider &locale, Clock &clock,
        QWidget *parent = nullptr);

    // Rebuilds the chips from the screen's topics and selection; nothing
    // happens when neither they nor the role changed, so that a chip being
    // held survives the chat's other changes.
    void rebuild();
    QList<QAbstractButton *> chips() const { return m_chips; }
    // The text of a topic's chip: "# " and its title (empty when absent).
    static QString chipText(const QJsonObject &topic);

    // The dialogs, on the navigator that shows the bar.
    QCoro::Task<void> openCreateDialog();
    QCoro::Task<void> openDeleteDialog(QJsonObject topic);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void select(std::optional<qint64> topicId);
    void held();

    ChatScreenView &m_screen;
    ChatProvider &m_chat;
    LocaleProvider &m_locale;
    QHBoxLayout *m_row = nullptr;
    QList<QAbstractButton *> m_chips;
    // What the chips were built from.
    QList<QJsonObject> m_builtTopics;
    std::optional<qint64> m_builtSelection;
    bool m_builtAdmin = false;
    bool m_built = false;
    // The topic chip being pressed by an admin, until its hold fires.
    ClockTimer *m_holdTimer = nullptr;
    QPointer<QAbstractButton> m_pressed;
    QPoint m_pressPos;
};
