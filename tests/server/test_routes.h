#pragma once

#include <QString>

#include <optional>

class TestServer;
struct TestRequest;

// Each area of the test server registers its paths in a module of its own.
void registerAuthRoutes(TestServer &server);
void registerCoreRoutes(TestServer &server);
void registerStatusRoutes(TestServer &server);
void registerDraftRoutes(TestServer &server);
void registerStartupRoutes(TestServer &server);
void registerGroupRoutes(TestServer &server);
void registerMessageRoutes(TestServer &server);
void registerUploadRoutes(TestServer &server);
void registerConversationRoutes(TestServer &server);
void registerSyncRoutes(TestServer &server);
void registerMediaRoutes(TestServer &server);
void registerAccountRoutes(TestServer &server);
void registerHomeRoutes(TestServer &server);
void registerGifRoutes(TestServer &server);
void registerChatRoutes(TestServer &server);
void registerSearchRoutes(TestServer &server);

// Keeps the request's multipart field "file" as an upload that GET
// "/uploads/<name>" serves: its address "/uploads/<name>", or nullopt when
// the body has no such field.
std::optional<QString> keepUploadedFile(TestServer &server, const TestRequest &request);
void registerPrivacyRoutes(TestServer &server);

// Every module above; the server calls it once when it is made.
void registerAllRoutes(TestServer &server);
