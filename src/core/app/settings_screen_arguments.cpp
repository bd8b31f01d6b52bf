/*
 * Packs the settings page's arguments into a string-keyed map and rebuilds them, with the sign-out
 * callback stored as a typed value inside a QVariant.
 */
#include "core/app/settings_screen_arguments.h"

#include <QMetaType>

namespace {
const QString kMyId = QStringLiteral("myId");
const QString kMyName = QStringLiteral("myName");
const QString kOnLogout = QStringLiteral("onLogout");

using Callback = std::function<void()>;
} // namespace

Q_DECLARE_METATYPE(Callback)

QVariantMap SettingsScreenArguments::toMap() const
{
    return { { kMyId, myId }, { kMyName, myName }, { kOnLogout, QVariant::fromValue(onLogout) } };
}

SettingsScreenArguments SettingsScreenArguments::fromMap(const QVariantMap &map)
{
    // A missing key gives 0, an empty name or an empty callback, so test onLogout before calling
    // it.
    return { map.value(kMyId).toLongLong(), map.value(kMyName).toString(),
        map.value(kOnLogout).value<Callback>() };
}
