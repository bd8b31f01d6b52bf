/*
 * Turns the status screen's arguments into a string-keyed map and back. The type crosses as text
 * and has to be recognised on return, while an optional text gets a key only when it holds a
 * value.
 */
#include "core/app/status_screen_arguments.h"

#include <stdexcept>

namespace {
const QString kType = QStringLiteral("type");
const QString kReason = QStringLiteral("reason");
const QString kUntil = QStringLiteral("until");
const QString kUpdateUrl = QStringLiteral("updateUrl");

void putOptional(QVariantMap &map, const QString &key, const std::optional<QString> &value)
{
    if (value)
        map.insert(key, *value);
}

// An absent key and a null value both come back as nullopt; an empty string stays a value.
std::optional<QString> takeOptional(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toString();
}
} // namespace

QString statusTypeText(StatusType type)
{
    switch (type) {
    case StatusType::banned:
        return QStringLiteral("StatusType.banned");
    case StatusType::maintenance:
        return QStringLiteral("StatusType.maintenance");
    case StatusType::updateRequired:
        break;
    }
    // Also reached by a value outside the enumerators, so the function returns a text for every
    // input.
    return QStringLiteral("StatusType.updateRequired");
}

std::optional<StatusType> statusTypeFromText(const QString &text)
{
    // Searches through the forward mapping, so a new type must join this list as well as the
    // switch, or its text reads back as nullopt.
    for (StatusType type : { StatusType::banned, StatusType::maintenance, StatusType::updateRequired }) {
        if (statusTypeText(type) == text)
            return type;
    }
    return std::nullopt;
}

QVariantMap StatusScreenArguments::toMap() const
{
    QVariantMap map { { kType, statusTypeText(type) } };
    putOptional(map, kReason, reason);
    putOptional(map, kUntil, until);
    putOptional(map, kUpdateUrl, updateUrl);
    return map;
}

StatusScreenArguments StatusScreenArguments::fromMap(const QVariantMap &map)
{
    // A missing key yields an empty string, which matches no type and so takes the same throw.
    const auto type = statusTypeFromText(map.value(kType).toString());
    if (!type)
        throw std::invalid_argument(
            "StatusScreen: unknown type " + map.value(kType).toString().toStdString());
    return { *type, takeOptional(map, kReason), takeOptional(map, kUntil), takeOptional(map, kUpdateUrl) };
}
