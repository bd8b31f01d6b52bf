#pragma once

#include <QString>
#include <QUrl>

struct ServerConfig;

// What a link asks the client to open, before any lookup.
struct DeepLink
{
    enum class Kind {
        none, // not a link the client opens
        stickerPack, // argument: the pack's short name
        user, // argument: the user's handle
        group, // argument: the group's handle
    };

    Kind kind = Kind::none;
    QString argument;
    // A group link whose third path segment is "interactive": the group's room.
    bool interactive = false;

    // Sticker packs: the scheme "velmora" with the host "stickerpack", or a
    // first path segment "stickerpack"; the name is the second segment, else
    // the first unless that is "stickerpack". Users: path "user/<handle>".
    // Groups: path "group/<handle>[/interactive]". Anything else (invite
    // links "group_join/…" among them) is none.
    static DeepLink parse(const QUrl &link);

    // A link given from outside (a command-line argument, a later start of
    // the program): only the "velmora" scheme and http(s) links of the
    // client's own server (its origin or its public link base) are links, as the platform's link association
    // would deliver them. An invalid or foreign text gives an empty QUrl.
    static QUrl accepted(const QString &text, const ServerConfig &server);
};
