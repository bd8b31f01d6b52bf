#include "conversation/ui/message_list_bubbles.h"

#include "conversation/ui/bubbles/bot_ui_card.h"
#include "conversation/ui/bubbles/media_bubble.h"
#include "conversation/ui/bubbles/message_bubble.h"
#include "conversation/ui/bubbles/one_time_bubble.h"
#include "conversation/ui/bubbles/poll_bubble.h"
#include "conversation/ui/bubbles/text_bubble.h"
#include "conversation/ui/bubbles/voice_note_bubble.h"

std::shared_ptr<MessageBubble> makeMessageBubble(
    BubbleKind kind, BubbleInputs inputs, AppContext &context, std::function<void()> onChanged)
{
    switch (kind) {
    case BubbleKind::oneTime: {
        auto bubble = std::make_shared<OneTimeBubble>(std::move(inputs), context);
        bubble->setOnChanged(std::move(onChanged));
        return bubble;
    }
    case BubbleKind::poll:
        return std::make_shared<PollBubble>(std::move(inputs));
    case BubbleKind::botUi:
        return std::make_shared<BotUiCard>(std::move(inputs));
    case BubbleKind::voiceNote: {
        auto bubble = std::make_shared<VoiceNoteBubble>(std::move(inputs), context);
        bubble->setOnChanged(std::move(onChanged));
        return bubble;
    }
    case BubbleKind::media: {
        auto bubble = std::make_shared<MediaBubble>(std::move(inputs), context);
        bubble->setOnChanged(std::move(onChanged));
        return bubble;
    }
    case BubbleKind::text:
        break;
    }
    auto bubble = std::make_shared<TextBubble>(std::move(inputs));
    bubble->setOnChanged(std::move(onChanged));
    return bubble;
}
