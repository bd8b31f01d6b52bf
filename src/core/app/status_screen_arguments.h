#pragma once

#include "core/net/status_type.h"

#include <QString>
#include <QVariantMap>

#include <optional>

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
