#pragma once

#include "core/net/status_type.h"

#include <QString>
#include <QVariantMap>

#include <optional>

class ApiClient;
class QWidget;

// "StatusType.banned", "StatusType.maintenance", "StatusType.updateRequired".
QString statusTypeText(StatusType type);
// The type of a text form; nullopt for any other text.
std::optional<StatusType> statusTypeFromText(const QString &text);

// What the status screen shows, as it travels through the screen registry
// under the name "StatusScreen" (keys "type", "reason", "until", "updateUrl").
struct StatusScreenArguments
{
    StatusType type = StatusType::banned;
    std::optional<QString> reason;
    std::optional<QString> until;
    std::optional<QString> updateUrl;

    QVariantMap toMap() const;
    // Throws std::invalid_argument when "type" is missing or unknown.
    static StatusScreenArguments fromMap(const QVariantMap &map);
};

// Replaces the whole stack of the root navigator (navigatorKey) with the
// status screen. False, with nothing shown, while no root navigator exists.
bool showStatusScreen(const StatusScreenArguments &arguments);

// Makes the REST error mapping of api show the status screen (maintenance,
// ban, revoked session) on the root navigator.
void connectStatusScreen(ApiClient &api);
