#include "core/ui/shell/first_screen.h"

#include "core/app/app_context.h"
#include "core/app/app_main.h"
#include "core/app/screen_registry.h"

#include <QWidget>

QWidget *createFirstScreen(AppContext &context, const FirstScreen &first)
{
    QWidget *screen = context.screens().create(first.name, first.arguments);
    if (!first.appLocked)
        return screen;
    try {
        return context.screens().create(QStringLiteral("AppLockGate"),
            { { QStringLiteral("child"), QVariant::fromValue<QObject *>(screen) } });
    } catch (...) {
        delete screen;
        throw;
    }
}
