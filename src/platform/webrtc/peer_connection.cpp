#include "platform/webrtc/peer_connection.h"

PeerConnection::~PeerConnection() = default;
