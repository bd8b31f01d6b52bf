#pragma once

#include "conversation/ui/bubbles/bubble_services.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class ChatProvider;
class ClockTimer;
class QLabel;
class VideoSurface;

// The viewer of a one-time picture or video: black, the media fitted (a
// white spinner while it loads, a grey broken-picture icon when it fails),
// and over it, top left, the red pill "Исчезнет через: N сек". It counts down
// from 10 once a second on the context's clock and cannot be closed before:
// it is shown as a dialog that ignores Escape and taps outside.
//
// On the tick that finds 1 or less it stops its timer, closes itself, burns
// the message (ChatProvider::burnMessage: out of the list and the box, then
// the server is told), drops the file cache's entry and every in-memory copy
// of the picture, then refreshes the chat, in that order. A failure to
// remove the cached file is logged "Ошибка физического стирания кэш-файла: "
// and the refresh still runs. Closed otherwise, it stops its timer and burns
// nothing.
class OneTimeMediaViewer : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSeconds = 10;

    OneTimeMediaViewer(BubbleServices services, ChatProvider *chat, qint64 messageId, QString url, bool video,
        QWidget *parent = nullptr);
    ~OneTimeMediaViewer() override;

    int secondsLeft() const { return m_secondsLeft; }
    // As large as the navigator lets a dialog be; the picture fits whatever it gets.
    QSize sizeHint() const override { return { 560, 720 }; }
    QString pillText() const;
    bool isTimerRunning() const;

    // Shows the viewer on the navigator of `host` and runs it to its end.
    static QCoro::Task<void> run(OneTimeMediaViewer *viewer, QPointer<QWidget> host);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void onViewerTick();
    QCoro::Task<void> finish();
    QSize pictureSize() const;

    BubbleServices m_services;
    QPointer<ChatProvider> m_chat;
    qint64 m_messageId;
    QString m_url;
    bool m_video;
    int m_secondsLeft = kSeconds;
    ClockTimer *m_timer;
    VideoSurface *m_surface = nullptr;
};

// The reader of a one-time text: a dark dialog titled "Секретное сообщение"
// holding the text, scrollable, and one button "Закрыть и сжечь навсегда".
// Taps outside do not close it; the button and Escape do, and however it
// closes, the message is burned and then the chat refreshed.
class OneTimeTextViewer : public QWidget
{
    Q_OBJECT
public:
    OneTimeTextViewer(const QString &text, QWidget *parent = nullptr);

    static QCoro::Task<void> run(
        OneTimeTextViewer *viewer, QPointer<QWidget> host, QPointer<ChatProvider> chat, qint64 messageId);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void close();
};
