#pragma once

#include "conversation/ui/bubbles/bubble_services.h"
#include "conversation/ui/bubbles/message_bubble.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>

#include <memory>

class QObject;

// A burn-after-reading message. Its content never shows in the bubble: the
// sender sees a notice, the receiver a teaser that opens it once.
//
// Media (a non-empty "file_url"): a card maxWidth wide and 180 high, the
// picture blurred under a dark layer (a dark box for videos), a badge, the
// title "Одноразовое фото (10 сек)" or "Одноразовое видео (10 сек)" and
// "Вы отправили сгорающее медиа" (own) or "Нажмите, чтобы просмотреть".
// Text: a chip with "Сгорающий текст отправлен" (own) or "Нажмите, чтобы
// прочитать". Both icons pulse while shown (unless the inputs turn
// animations off: they then rest at their own size).
//
// A tap on an own message only shows a snack. A receiver's tap opens the
// media viewer (OneTimeMediaViewer: ten seconds, then closed, burned, its
// cached copies dropped and the chat refreshed, in that order) or the text
// reader (OneTimeTextViewer: closing it in any way burns the message, then
// refreshes the chat).
//
// One-time pictures are fetched memory-only (the teaser's blur too), so no
// unblurred copy is ever on disk.
class OneTimeBubble : public MessageBubble
{
public:
    static constexpr int kMediaHeight = 180;
    static constexpr const char *kOwnMediaSnack
        = "Это сгорающее сообщение. Только получатель может открыть его один раз.";
    static constexpr const char *kOwnTextSnack = "Секретное сообщение прочтет получатель";
    // One swing of the teaser's pulsing icon, from 1.1 to 0.9 of its size
    // or back.
    static constexpr int kMediaPulseMs = 1000;
    static constexpr int kTextPulseMs = 800;

    OneTimeBubble(BubbleInputs inputs, BubbleServices services);
    ~OneTimeBubble() override;

    bool isMedia() const;
    bool isVideo() const;
    QString title() const;
    QString subtitle() const;

    // The icon's scale `elapsedMs` into the pulse: 1.1 at the start, easing
    // to 0.9 after one swing and back after the next; 1 without swings.
    static double pulseScale(qint64 elapsedMs, int swingMs);
    bool isAnimating() const override { return inputs().animations; }

protected:
    std::unique_ptr<Layout> layout(int bubbleWidthLimit) const override;
    void paintLayout(QPainter &painter, const Layout &layout) const override;
    void activate(const BubbleControl &control, BubbleHost &host) override;

private:
    struct OneTimeLayout;
    void openMediaViewer(QWidget *host);
    void openTextViewer(QWidget *host);
    QString url() const;

    BubbleServices m_services;
    std::unique_ptr<QObject> m_watcher;
    QElapsedTimer m_pulse;
};
