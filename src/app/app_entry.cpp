#include "app/app_entry.h"

#include "conversation/ui/conversation_screens.h"
#include "core/app/app_context.h"
#include "core/app/app_main.h"
#include "core/app/app_version.h"
#include "core/app/deep_link.h"
#include "core/app/deep_link_source.h"
#include "core/app/screen_registry.h"
#include "core/app/single_instance.h"
#include "core/app/startup_error.h"
#include "core/ui/navigation/core_screens.h"
#include "core/ui/navigation/status_screen_route.h"
#include "core/ui/shell/first_screen.h"
#include "core/ui/shell/main_window.h"
#include "core/ui/shell/messenger_app.h"
#include "core/ui/shell/qt_file_dialogs.h"
#include "core/ui/shell/startup_gate.h"
#include "groups/ui/groups_screens.h"
#include "home/ui/home_screens.h"
#include "media/media_services.h"
#include "media/ui/media_screens.h"
#include "platform/preferences.h"
#include "profile/ui/profile_screens.h"
#include "rooms/ui/rooms_screens.h"
#include "security/key_setup.h"
#include "security/security_services.h"
#include "security/ui/security_screens.h"

#include <QApplication>
#include <QDebug>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QTimer>

#include <thread>

#ifdef VELMORA_READ_FONTS_AHEAD
#include <fontconfig/fontconfig.h>
#endif

namespace {

// The entry point is the whole of this library, so its category lives here.
Q_LOGGING_CATEGORY(lcApp, "velmora.app")

struct Launch
{
    AppContext *context = nullptr;
    StartupOptions options;
    DeepLinkSource *links = nullptr;
    SingleInstance *instance = nullptr;
    std::unique_ptr<MessengerApp> app;
};

// Every subsystem's services, then every subsystem's screens, lowest layer
// first: a higher layer's screen replaces the placeholder a lower one put
// under its name. The core's services came with the context.
void installSubsystems(AppContext &context)
{
    installSecurityServices(context);
    installMediaServices(context);

    ScreenRegistry &screens = context.screens();
    registerCoreScreens(screens);
    registerSecurityScreens(screens);
    registerMediaScreens(screens);
    registerConversationScreens(screens);
    registerHomeScreens(screens);
    registerGroupsScreens(screens);
    registerRoomScreens(screens);
    registerProfileScreens(screens);
    connectStatusScreen(context);
}

void stop(const QString &message)
{
    QMessageBox::critical(nullptr, QStringLiteral("Velmora"), message);
    QCoreApplication::exit(1);
}

QString linkText(const DeepLinkSource *links)
{
    const std::optional<QUrl> link = links->initialLink();
    return link ? link->toString(QUrl::FullyEncoded) : QString();
}

// The first screen is made behind the splash, after its first frame.
QWidget *makeFirstScreen(Launch *launch, const FirstScreen &first)
{
    try {
        return createFirstScreen(*launch->context, first);
    } catch (const std::exception &e) {
        qCCritical(lcApp).noquote() << "velmoraAppMain: the first screen failed:" << e.what();
        stop(QStringLiteral("Velmora не удалось запустить: %1").arg(QString::fromUtf8(e.what())));
        return nullptr;
    }
}

void openApplication(Launch *launch, const StartupResult &result)
{
    auto *gate = new StartupGate(*launch->context,
        [launch, first = result.firstScreen]() -> QWidget * { return makeFirstScreen(launch, first); });
    launch->app = std::make_unique<MessengerApp>(*launch->context, gate, launch->links);
    MessengerApp *app = launch->app.get();
    QObject::connect(launch->instance, &SingleInstance::activated, app, [app, launch](const QString &text) {
        app->raiseWindow();
        const QUrl link = DeepLink::accepted(text, launch->context->server());
        if (!link.isEmpty())
            launch->links->deliver(link);
    });
    app->window()->show();
    QApplication::setQuitOnLastWindowClosed(true);
    for (const QString &notice : result.notices) {
        auto *box = new QMessageBox(
            QMessageBox::Information, QStringLiteral("Velmora"), notice, QMessageBox::Ok, app->window());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
}

QCoro::Task<void> launchApplication(Launch *launch)
{
    const QString link = linkText(launch->links);
    try {
        // A copy that runs already takes the link and comes to the front.
        if (co_await SingleInstance::handOff(launch->instance->name(), link)) {
            qCInfo(lcApp, "velmoraAppMain: handed over to the running copy");
            QCoreApplication::exit(0);
            co_return;
        }
        launch->instance->listen();
        const StartupResult result = co_await appMain(launch->context, launch->options);
        openApplication(launch, result);
        // A public key whose publication failed at the last sign-in goes out now.
        if (!launch->context->preferences().getBool(QStringLiteral("is_hard_banned")).value_or(false))
            co_await KeySetup::retryPublication(launch->context);
        co_return;
    } catch (const StartupError &e) {
        qCWarning(lcApp).noquote() << "velmoraAppMain: start-up stopped:" << e.what();
        if (e.reason() != StartupError::Reason::boxLocked || link.isEmpty()) {
            stop(e.userMessage());
            co_return;
        }
    } catch (const std::exception &e) {
        qCCritical(lcApp).noquote() << "velmoraAppMain: start-up failed:" << e.what();
        stop(QStringLiteral("Velmora не удалось запустить: %1").arg(QString::fromUtf8(e.what())));
        co_return;
    }
    // The copy that holds the box may have started listening meanwhile.
    if (co_await SingleInstance::handOff(launch->instance->name(), link)) {
        QCoreApplication::exit(0);
        co_return;
    }
    stop(QStringLiteral(
        "Velmora уже запущена: база сообщений открыта другой копией приложения, и она не ответила. "
        "Закройте её и запустите Velmora снова."));
}

} // namespace

int velmoraAppMain(int argc, char **argv)
{
#ifdef VELMORA_READ_FONTS_AHEAD
    // The splash's title is the first text drawn, and Qt's font database
    // starts by reading fontconfig's configuration and caches, tens of
    // milliseconds before the first frame. Read on another thread, they are
    // ready by then (fontconfig is thread-safe; Qt uses the same
    // configuration).
    std::jthread fonts([] { FcInit(); });
#endif
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    applyBuiltInVersion();
    // Until the window shows, a closed message box must not end the program
    // with success.
    QApplication::setQuitOnLastWindowClosed(false);

    const std::unique_ptr<AppContext> context
        = AppContext::createForDesktop(std::make_unique<QtFileDialogs>());
    installSubsystems(*context);

    Launch launch;
    launch.context = context.get();
    DeepLinkSource links;
    launch.links = &links;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QUrl link = DeepLink::accepted(arguments.at(i), context->server());
        if (!link.isEmpty()) {
            links.setInitialLink(link);
            break;
        }
    }
    SingleInstance instance(SingleInstance::serverName(launch.options.boxFolder()));
    launch.instance = &instance;

    // Inside the event loop, so that a stop before the first wait still ends it.
    QTimer::singleShot(0, &application, [&launch] { launchApplication(&launch); });
    const int code = application.exec();
    launch.app.reset();
    return code;
}
