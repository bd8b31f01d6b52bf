/*
 * Packs the group record and the id into a QVariantMap and back, both ways through the same keys.
 * A missing key reads as an empty object or 0.
 */
#include "core/app/join_group_dialog_arguments.h"

namespace {
const QString kGroup = QStringLiteral("group");
const QString kMyId = QStringLiteral("myId");
} // namespace

QVariantMap JoinGroupDialogArguments::toMap() const
{
    return { { kGroup, group.toVariantMap() }, { kMyId, myId } };
}

JoinGroupDialogArguments JoinGroupDialogArguments::fromMap(const QVariantMap &map)
{
    return { QJsonObject::fromVariantMap(map.value(kGroup).toMap()), map.value(kMyId).toLongLong() };
}
