#pragma once

#include <QLatin1StringView>
#include <QStringView>

// The markers that open each kind of sealed text. A text is an envelope of a
// kind when it begins with the kind's marker; the "v1" forms name the key
// they were sealed for, the bare forms are the legacy ones, still read.

// One-to-one: "E2E:v1:<fingerprint of the recipient's key>:<payload>".
inline constexpr QLatin1StringView kPeerEnvelopePrefix("E2E:");
inline constexpr QLatin1StringView kPeerEnvelopeV1Prefix("E2E:v1:");

// Group message: "GRP_E2E:v1:<fingerprint of the group key>:<payload>".
inline constexpr QLatin1StringView kGroupEnvelopePrefix("GRP_E2E:");
inline constexpr QLatin1StringView kGroupEnvelopeV1Prefix("GRP_E2E:v1:");

// Group key handed to one member: "GK_E2E:v1:<fingerprint of the member's
// key>:<base64 of a one-to-one envelope>".
inline constexpr QLatin1StringView kGroupKeyEnvelopePrefix("GK_E2E:");
inline constexpr QLatin1StringView kGroupKeyEnvelopeV1Prefix("GK_E2E:v1:");

// Sealed text of any kind; what holds one shows a placeholder, never the text.
inline bool isSealedEnvelope(QStringView text)
{
    return text.startsWith(kPeerEnvelopePrefix) || text.startsWith(kGroupEnvelopePrefix)
        || text.startsWith(kGroupKeyEnvelopePrefix);
}
