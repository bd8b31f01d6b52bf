#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

// The settings page's arguments as they travel through the screen registry
// under the name "SettingsScreen" (keys "myId", "myName", "onLogout"; the
// home screen's sign-out travels as a callback value).
struct SettingsScreenArguments
{
    qint64 myId = 0;
    QString myName;
    std::function<void()> onLogout;

    QVariantMap toMap() const;
    static SettingsScreenArguments fromMap(const QVariantMap &map);
};
