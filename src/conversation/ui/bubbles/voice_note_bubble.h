#pragma once

#include "conversation/ui/bubbles/bubble_services.h"
#include "conversation/ui/bubbles/message_bubble.h"

#include <memory>

class QObject;

// The bubble of recorded messages. A voice message ("voice") sits in the
// common outline (inner spacing 10 left and right, 6 top and bottom): the
// sender line in groups on the first of a run, the voice player, the time
// row at the end; the reactions row under it. A round video note
// ("video_note") has no outline: the round player with the time under it,
// and for others' notes in groups on the first of a run a round avatar (the
// sender's picture, else a person icon) beside it; no sender name and no
// reactions.
class VoiceNoteBubble : public MessageBubble
{
public:
    static constexpr int kAvatarRadius = 12;

    VoiceNoteBubble(BubbleInputs inputs, BubbleServices services);
    ~VoiceNoteBubble() override;

    bool isVideoNote() const;

protected:
    std::unique_ptr<Layout> layout(int bubbleWidthLimit) const override;
    void paintLayout(QPainter &painter, const Layout &layout) const override;
    void activate(const BubbleControl &control, BubbleHost &host) override;

private:
    struct VoiceLayout;
    bool showsAvatar() const;
    bool showsSender() const;

    BubbleServices m_services;
    std::unique_ptr<QObject> m_watcher;
};
