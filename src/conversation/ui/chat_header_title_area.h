#pragma once

#include "core/ui/widgets/tap_row.h"

// The title row: a tap anywhere on it that is not on one of its own buttons
// (the lock) opens the chat's information.
class ChatHeaderTitleArea : public TapRow
{
public:
    using TapRow::TapRow;
};
