#pragma once

#include <QWidget>

#include <functional>

class ChatProvider;
class ClockTimer;
class QVariantAnimation;

// The composer's one round button: the send button while there is text or a
// pending attachment, else the record button (voice, or video notes after a
// tap has switched modes). It keeps no state of its own: what it shows and
// does is read from the chat at each event.
//
// Send: a tap sends; a long press or a right click ticks and opens the send
// options. Record: a tap ticks and stops and sends a running recording, else
// switches between voice and video notes; a long press starts a recording
// (onRecordLongPress).
class SendButton : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSize = 46;
    static constexpr int kScaleInMs = 150;

    using Callback = std::function<void()>;
    struct Callbacks
    {
        Callback onStartVoice;
        Callback onFinishRecording;
        Callback onStartVideoNote;
        Callback onSend;
        Callback onSendOptions;
    };

    SendButton(ChatProvider &chat, Callbacks callbacks, QWidget *parent = nullptr);
    ~SendButton() override;

    // Which button is shown now.
    bool isSendButton() const;
    // The record button's long press.
    void onRecordLongPress();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void onChatChanged();
    void onTap();
    void onLongPress();
    void onSecondaryTap();

    ChatProvider &m_chat;
    Callbacks m_callbacks;
    ClockTimer *m_holdTimer;
    QVariantAnimation *m_scale;
    bool m_pressed = false;
    bool m_held = false;
    bool m_shownAsSend = false;
};
