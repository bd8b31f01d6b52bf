#pragma once

#include "conversation/message_rows.h"

#include <functional>
#include <memory>

class MessageBubble;
struct BubbleInputs;
struct BubbleServices;

// The bubble that shows a message of this kind: the one place that knows
// which class paints which kind. `onChanged` runs when a bubble's look
// changes by itself (a picture or a link's preview arrived): its row must be measured again.
std::shared_ptr<MessageBubble> makeMessageBubble(
    BubbleKind kind, BubbleInputs inputs, const BubbleServices &services, std::function<void()> onChanged);
