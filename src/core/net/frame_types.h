/*
 * Gives the wire names of socket frames as compile-time string views, so that code building a
 * frame and code comparing a received "type" share one spelling. The views point at string
 * literals: they own nothing, allocate nothing and stay valid for the whole run.
 */
#pragma once

#include <QLatin1StringView>

// The "type" of every socket frame the client reads or writes, written once.
namespace frame_type {

// Published by the client itself through the same queue as server frames, with a bool "connected"
// beside the type.
inline constexpr QLatin1StringView kConnectionStatus {
    "connection_status"
}; // local: the channel opened or closed
inline constexpr QLatin1StringView kPing { "ping" };
inline constexpr QLatin1StringView kMessage { "message" };
inline constexpr QLatin1StringView kEditMessage { "edit_message" };
inline constexpr QLatin1StringView kDeleteMessage { "delete_message" };
inline constexpr QLatin1StringView kPinMessage { "pin_message" };
inline constexpr QLatin1StringView kReaction { "reaction" };
inline constexpr QLatin1StringView kPollUpdate { "poll_update" };
inline constexpr QLatin1StringView kRead { "read" };
inline constexpr QLatin1StringView kDelivered { "delivered" };
inline constexpr QLatin1StringView kDeliveredAck { "delivered_ack" };
inline constexpr QLatin1StringView kTyping { "typing" };
inline constexpr QLatin1StringView kStatus { "status" };
inline constexpr QLatin1StringView kRequestGroupKey { "request_group_key" };
inline constexpr QLatin1StringView kShareGroupKey { "share_group_key" };
// Handled before routing: the native call screens are told to end first.
inline constexpr QLatin1StringView kCallHangup { "call_hangup" };

} // namespace frame_type
