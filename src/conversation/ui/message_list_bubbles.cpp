/*
 * Picks the bubble class for a message's kind, builds it from the inputs and then attaches the
 * callback for later changes. The inputs are moved into the one bubble that is built, while the
 * services are passed on by reference to the kinds that take them.
 */
#include "conversation/ui/message_list_bubbles.h"

#include "conversation/ui/bubbles/bot_ui_card.h"
#include "conversation/ui/bubbles/media_bubble.h"
#include "conversation/ui/bubbles/message_bubble.h"
#include "conversation/ui/bubbles/one_time_bubble.h"
#include "conversation/ui/bubbles/poll_bubble.h"
#include "conversation/ui/bubbles/text_bubble.h"
#include "conversation/ui/bubbles/voice_note_bubble.h"

namespace {

std::shared_ptr<MessageBubble> bubbleOfKind(
    BubbleKind kind, BubbleInputs inputs, const BubbleServices &services)
{
    switch (kind) {
    case BubbleKind::oneTime:
        return std::make_shared<OneTimeBubble>(std::move(inputs), services);
    case BubbleKind::poll:
        return std::make_shared<PollBubble>(std::move(inputs));
    case BubbleKind::botUi:
        return std::make_shared<BotUiCard>(std::move(inputs));
    case BubbleKind::voiceNote:
        return std::make_shared<VoiceNoteBubble>(std::move(inputs), services);
    case BubbleKind::media:
        return std::make_shared<MediaBubble>(std::move(inputs), services);
    // Text leaves the switch for the return below, as does a value outside the listed kinds, so
    // the caller gets a bubble in either case.
    case BubbleKind::text:
        break;
    }
    return std::make_shared<TextBubble>(std::move(inputs), services);
}

} // namespace

std::shared_ptr<MessageBubble> makeMessageBubble(
    BubbleKind kind, BubbleInputs inputs, const BubbleServices &services, std::function<void()> onChanged)
{
    std::shared_ptr<MessageBubble> bubble = bubbleOfKind(kind, std::move(inputs), services);
    // The callback is attached after construction, so it is not yet there while a bubble's
    // constructor runs.
    bubble->setOnChanged(std::move(onChanged));
    return bubble;
}
