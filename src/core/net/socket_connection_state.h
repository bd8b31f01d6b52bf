/*
 * Names the phases of the socket connection and gives their texts.
 */
#pragma once

#include <QString>

enum class SocketConnectionState {
    connecting,
    connected,
    disconnected,
};

// "SocketConnectionState.connected" and so on.
inline QString toString(SocketConnectionState state)
{
    switch (state) {
    case SocketConnectionState::connecting:
        return QStringLiteral("SocketConnectionState.connecting");
    case SocketConnectionState::connected:
        return QStringLiteral("SocketConnectionState.connected");
    // Leaves the switch for the final return, which also covers a value outside the enumerators,
    // so the function returns a text in any case.
    case SocketConnectionState::disconnected:
        break;
    }
    return QStringLiteral("SocketConnectionState.disconnected");
}
