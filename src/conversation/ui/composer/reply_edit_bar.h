#pragma once

#include <QWidget>

#include <functional>

class ChatMessage;
class IconButton;
class QLabel;

// Over the input while a message is answered or edited: an accent, the
// icon of the action, the title ("Редактирование", or "Ответить" and the
// sender) and the target's text in at most two lines (a one-time message
// shows its teaser title, never its text), and a button that cancels.
class ReplyEditBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSlideInMs = 250;

    ReplyEditBar(std::function<void()> onClose, QWidget *parent = nullptr);

    // title: the translated "editing", or "reply" + " " + sender.
    void setTarget(const ChatMessage &target, bool editing, const QString &title, qint64 myId);

    QString title() const;
    QString text() const;
    IconButton *closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_text;
    IconButton *m_close;
};
