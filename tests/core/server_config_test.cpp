/*
 * Checks how one origin turns into the HTTP API base and the WebSocket URL, with TLS and without,
 * with an explicit port or none.
 */
#include "core/net/server_config.h"

#include <gtest/gtest.h>

TEST(ServerConfig, BuildsApiAndSocketAddresses)
{
    const auto secure = ServerConfig::forOrigin(QUrl("https://chat.example/"));
    EXPECT_EQ(secure.apiBase(), QString("https://chat.example/api"));
    // A bare plus in a query can be read as a space, hence %2B.
    EXPECT_EQ(secure.socketUrl(42, "t+k").toString(), QString("wss://chat.example/ws/42?token=t%2Bk"));

    const auto local = ServerConfig::forOrigin(QUrl("http://127.0.0.1:8123"));
    EXPECT_EQ(local.apiBase(), QString("http://127.0.0.1:8123/api"));
    EXPECT_EQ(local.socketUrl(7, "abc").toString(), QString("ws://127.0.0.1:8123/ws/7?token=abc"));
}
