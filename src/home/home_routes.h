#pragma once

#include "core/app/screen_route.h"

#include <QJsonArray>
#include <QString>

#include <functional>

// The screens and dialogs that the home opens; until their own subsystems
// bring them, the home registers stand-ins (a title and a way back). The
// groups screens register the create and join-by-code dialogs.

struct AiChatScreenArguments
{
    QString key = QStringLiteral("ai_chat");
    QString title = QStringLiteral("AI Ассистент");
};

struct CreateGroupDialogArguments
{
    // The users the home knows, to pick members from.
    QJsonArray users;
    std::function<void()> onCompleted;
    std::function<void()> onJoinByCode;
};

struct JoinByCodeDialogArguments
{
    std::function<void()> onCompleted;
};

struct AiChatRoute
{
    static constexpr QLatin1StringView name { "AiChatScreen" };
    using Arguments = AiChatScreenArguments;
};

struct GlobalSearchRoute
{
    static constexpr QLatin1StringView name { "GlobalSearchScreen" };
    using Arguments = NoScreenArguments;
};

// The folders page; it takes no arguments.
struct ChatFoldersRoute
{
    static constexpr QLatin1StringView name { "ChatFoldersScreen" };
    using Arguments = NoScreenArguments;
};

struct CreateGroupDialogRoute
{
    static constexpr QLatin1StringView name { "CreateGroupDialog" };
    using Arguments = CreateGroupDialogArguments;
};

struct JoinByCodeDialogRoute
{
    static constexpr QLatin1StringView name { "JoinByCodeDialog" };
    using Arguments = JoinByCodeDialogArguments;
};
