#pragma once

#include "core/app/screen_route.h"
#include "core/net/status_type.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWidget;
class SocketProvider;

// The screens that the client core opens, or that a lower subsystem opens in
// a higher one: their names and arguments, written once. A later subsystem
// registers the real screen under its route; until then registerCoreScreens
// puts a placeholder there. None of them takes the signed-in user: a screen
// reads it from its context's session.

// What the status screen shows.
struct StatusScreenArguments
{
    StatusType type = StatusType::banned;
    std::optional<QString> reason;
    std::optional<QString> until;
    std::optional<QString> updateUrl;
};

// The chat to open.
struct ChatScreenArguments
{
    qint64 peerId = 0;
    std::optional<qint64> groupId;
    QString title;
    std::optional<QString> avatarUrl;
    bool isGroup = false;
    bool isChannel = false;
    QString role = QStringLiteral("member");
};

// Whose profile to open.
struct UserProfileScreenArguments
{
    qint64 userId = 0;
};

// Whose QR card to show: the handle may be empty (the card then uses the id).
struct ProfileQrScreenArguments
{
    QString handle;
    qint64 userId = 0;
};

// The interactive room of a group.
struct RoomScreenArguments
{
    qint64 groupId = 0;
    QString roomName;
};

// The settings page; the home screen's sign-out travels as a callback.
struct SettingsScreenArguments
{
    std::function<void()> onLogout;
};

// The group a link leads to; the record keeps every key the server sent.
// The join button hands the dialog and the typed password to `onJoin`.
struct JoinGroupDialogArguments
{
    QJsonObject group;
    std::function<void(QWidget *dialog, const QString &password)> onJoin;
};

struct StickerPackScreenArguments
{
    QString shortName;
};

// An outgoing or incoming call (incoming ones start in the core, from a
// push or a socket frame).
struct CallScreenArguments
{
    qint64 targetId = 0;
    QString peerName;
    // Empty when the peer has no avatar.
    QString peerAvatarUrl;
    bool isVideo = false;
    bool isIncoming = false;
    QPointer<SocketProvider> socket;
    // An incoming call's data map as the server gave it (the caller's offer
    // under "sdp"); empty for an outgoing call.
    QJsonObject callData;
};

// The screen the lock guards; the gate takes it over.
struct AppLockGateArguments
{
    QWidget *child = nullptr;
};

struct StatusRoute
{
    static constexpr QLatin1StringView name { "StatusScreen" };
    using Arguments = StatusScreenArguments;
};

struct LoginRoute
{
    static constexpr QLatin1StringView name { "LoginScreen" };
    using Arguments = NoScreenArguments;
};

// The home screen of the signed-in user.
struct UsersListRoute
{
    static constexpr QLatin1StringView name { "UsersListScreen" };
    using Arguments = NoScreenArguments;
};

struct ChatRoute
{
    static constexpr QLatin1StringView name { "ChatScreen" };
    using Arguments = ChatScreenArguments;
};

struct UserProfileRoute
{
    static constexpr QLatin1StringView name { "UserProfileScreen" };
    using Arguments = UserProfileScreenArguments;
};

// A user's profile as a QR code, and the scanner for another's.
struct ProfileQrRoute
{
    static constexpr QLatin1StringView name { "ProfileQrScreen" };
    using Arguments = ProfileQrScreenArguments;
};

// The room's two layouts: the wide one and the compact one.
struct DesktopInteractiveRoomRoute
{
    static constexpr QLatin1StringView name { "DesktopInteractiveRoomScreen" };
    using Arguments = RoomScreenArguments;
};

struct InteractiveRoomRoute
{
    static constexpr QLatin1StringView name { "InteractiveRoomScreen" };
    using Arguments = RoomScreenArguments;
};

struct SettingsRoute
{
    static constexpr QLatin1StringView name { "SettingsScreen" };
    using Arguments = SettingsScreenArguments;
};

// Shown as a dialog.
struct JoinGroupDialogRoute
{
    static constexpr QLatin1StringView name { "JoinGroupDialog" };
    using Arguments = JoinGroupDialogArguments;
};

struct StickerPackRoute
{
    static constexpr QLatin1StringView name { "StickerPackScreen" };
    using Arguments = StickerPackScreenArguments;
};

struct CallRoute
{
    static constexpr QLatin1StringView name { "CallScreen" };
    using Arguments = CallScreenArguments;
};

struct AppLockGateRoute
{
    static constexpr QLatin1StringView name { "AppLockGate" };
    using Arguments = AppLockGateArguments;
};

// The developer panel of the user's bots, opened from the settings page.
struct MyBotsRoute
{
    static constexpr QLatin1StringView name { "MyBotsScreen" };
    using Arguments = NoScreenArguments;
};

// The assistant twin's settings, opened from the settings page.
struct AiTwinSettingsRoute
{
    static constexpr QLatin1StringView name { "AiTwinSettingsScreen" };
    using Arguments = NoScreenArguments;
};
