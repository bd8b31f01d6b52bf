#pragma once

#include <QJsonObject>
#include <QStringList>

// A peer connection's configuration as webrtcbin takes it. libnice knows one
// STUN server, so only the first "stun:" address counts; TURN addresses carry
// their credentials in the address, percent-escaped (webrtcbin refuses a bare
// "@" or "/" in them). Entries that cannot be used are logged (never with
// their credentials) and left out.
struct RtcConfiguration
{
    // "stun://host:port", or empty.
    QString stunServer;
    // "turn://user:password@host:port[?transport=…]" and "turns://…".
    QStringList turnServers;
    // "relay": only relayed candidates.
    bool relayOnly = false;

    // Throws WebRtcError for an "sdpSemantics" other than "unified-plan" and
    // for an unknown "iceTransportPolicy".
    static RtcConfiguration parse(const QJsonObject &configuration);
};
