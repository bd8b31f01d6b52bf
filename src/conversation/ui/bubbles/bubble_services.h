#pragma once

class ApiClient;
class AppContext;
class Clock;
class FileCache;
class LinkPreviewService;
class LocaleProvider;
class NetworkImageCache;
class ScreenRegistry;
class ServerConfig;
class UrlLauncher;

// The few services a painted bubble reaches beyond its message: the caches
// its pictures, files and link previews come through, the texts, the server
// its links are read against, the desktop's launcher and the screens a tap
// opens (through the window's navigator). Every one outlives the bubbles, so
// the set is a handful of references, cheap to copy. A context converts to
// it, so that wherever a bubble asks for its services a context may stand.
struct BubbleServices
{
    BubbleServices(AppContext &context);

    NetworkImageCache &images;
    FileCache &files;
    LinkPreviewService &linkPreviews;
    LocaleProvider &locale;
    const ServerConfig &server;
    UrlLauncher &launcher;
    ScreenRegistry &screens;
    ApiClient &api;
    Clock &clock;
};
