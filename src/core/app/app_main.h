#pragma once

#include "core/app/core_routes.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class AppContext;

// Where start-up looks for its files; tests point it at their own.
struct StartupOptions
{
    // The folder of the box "messages"; empty: the user's Documents folder.
    QString documentsFolder;
    // The environment asset, a resource of the application.
    QString environmentAsset = QStringLiteral(":/.env");

    // documentsFolder, else the platform's Documents folder.
    QString boxFolder() const;
};

// The first screen: the status screen (with its arguments), the login screen
// or the signed-in user's home, by its route's name.
struct FirstScreen
{
    QString name;
    std::optional<StatusScreenArguments> status;
    // Shown inside "AppLockGate".
    bool appLocked = false;
};

struct StartupResult
{
    FirstScreen firstScreen;
    // The ".env" asset's values; nothing in the client reads them.
    QHash<QString, QString> environment;
    // What the user must be told once the window shows.
    QStringList notices;
    // The dead man's switch wiped the local data.
    bool wiped = false;
};

// The start-up sequence, run once before the window shows: the environment
// asset, the box key from the secure store (made on the first run), the box
// "messages" in the Documents folder, the dead man's switch, the sign-in
// preferences, push set-up and the push token, and the choice of the first
// screen. Throws StartupError when start-up cannot go on; then neither the
// box files nor a stored key have been changed on its account.
// This start's activity (the dead man's switch off) is stored once the
// context's first frame is out (AppContext::firstFrame()), not before the
// task ends. The context must outlive the task.
QCoro::Task<StartupResult> appMain(AppContext *context, StartupOptions options);
