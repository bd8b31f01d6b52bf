/*
 * Decides what follows the splash and swaps the gate's page for it. The checks run in a fixed
 * order: a stored call, a call the server reports for a signed-in user, maintenance, then the
 * minimum version; the first that applies replaces the gate and ends the coroutine. If none
 * applies, or a request throws, control falls through to the timed wait and the fade into the
 * first screen. The gate owns this object and may go away during a co_await, so the guards are
 * asked after each one before members are used.
 */
#include "core/ui/shell/startup_gate_view.h"

#include "core/app/app_context.h"
#include "core/app/screen_registry.h"
#include "core/async/clock.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/core_log.h"
#include "core/net/api_client.h"
#include "core/net/json_util.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/status_screen_route.h"
#include "core/ui/shell/startup_gate.h"
#include "platform/preferences.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QStringList>

#include <optional>

namespace {

// Preferences key of a ringing call. Its presence alone decides here; the value is neither read
// nor removed.
const QString kPendingCall = QStringLiteral("pending_call");

// Gives {1, 4, 0} for "1.4.0" and nothing for "1.4-beta", because one part that is not an integer
// makes the whole text unusable.
std::optional<QList<qint64>> versionParts(const QString &text)
{
    QList<qint64> parts;
    for (const QString &part : text.split(u'.')) {
        bool ok = false;
        const qint64 value = part.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        parts.append(value);
    }
    return parts;
}

} // namespace

// Runs inside the gate's initialiser list, before the gate has built its widgets, so it may only
// store the pointer.
StartupGateView::StartupGateView(StartupGate *gate, AppContext &context)
    : QObject(gate)
    , m_gate(gate)
    , m_context(context)
{ }

void StartupGateView::initState()
{
    if (m_started)
        return;
    // Set before the checks start, as a QCoro task runs at once up to its first suspension. With a
    // stored call, finished() can therefore fire before initState() returns, and listeners must be
    // connected earlier.
    m_started = true;
    detach(runChecksGuarded(), QStringLiteral("StartupGateView: the start checks"));
}

QCoro::Task<void> StartupGateView::runChecksGuarded()
{
    // Started without waiting: nothing may escape from here.
    try {
        // runChecks() handles failures of its requests itself; this catch covers what lies outside
        // its try block, the wait and the last page change.
        co_await runChecks();
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "StartupGateView: Lifecycle error:" << e.what();
    }
}

QCoro::Task<void> StartupGateView::runChecks()
{
    const LifeGuard self(this);
    const LifeGuard guard(m_gate);
    AppContext &context = m_context;
    try {
        Preferences &preferences = context.preferences();
        const std::optional<qint64> myId = context.session().myId;
        if (preferences.contains(kPendingCall)) {
            goToFirstScreen(PageTransition::platform());
            co_return;
        }
        if (myId) {
            const std::optional<QJsonObject> call = co_await context.api().getActiveCall();
            // self is asked first because m_gate is a member and must not be read once the view is
            // gone.
            if (!self.alive() || !Navigator::mounted(guard, m_gate)) {
                co_return;
            }
            if (call) {
                // Stored before the page changes, so the entry is there by the time the first
                // screen opens.
                preferences.setString(kPendingCall, QString::fromUtf8(json::compact(*call)));
                goToFirstScreen(PageTransition::platform());
                co_return;
            }
        }
        const QJsonObject config = co_await context.api().appInit();
        if (!self.alive() || !Navigator::mounted(guard, m_gate))
            co_return;
        // An empty answer says nothing about maintenance or versions, so it counts as no objection
        // to starting.
        if (!config.isEmpty()) {
            if (json::isTrue(config.value(QLatin1String("maintenance_mode")))) {
                StatusScreenArguments arguments;
                arguments.type = StatusType::maintenance;
                replaceGate(context.screens().create<StatusRoute>(arguments), PageTransition::platform());
                co_return;
            }
            const QString current = QCoreApplication::applicationVersion();
            const QJsonValue requiredValue = config.value(QLatin1String("min_required_version"));
            const QString required = json::toText(requiredValue, QStringLiteral("1.0.0"));
            if (isUpdateRequired(current, required)) {
                StatusScreenArguments arguments;
                arguments.type = StatusType::updateRequired;
                const QJsonValue url = config.value(QLatin1String("update_url_android"));
                if (url.isString())
                    arguments.updateUrl = url.toString();
                replaceGate(context.screens().create<StatusRoute>(arguments), PageTransition::platform());
                co_return;
            }
        }
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "StartupGateView: Lifecycle error:" << e.what();
    }
    // An exception thrown by a co_await skips the guard checks inside the try block, so the view's
    // life has to be checked again here.
    if (!self.alive())
        co_return;

    // The wait starts after the checks: if they took 500 ms, the splash stays 500 + 2200 = 2700
    // ms.
    co_await context.clock().sleep(std::chrono::milliseconds(kMinimumSplashMs));
    if (!self.alive())
        co_return;
    // The gate exists but is off its navigator, so there is no page to replace and only the signal
    // goes out.
    if (!Navigator::mounted(guard, m_gate)) {
        emit finished();
        co_return;
    }
    goToFirstScreen(PageTransition::fade(kFadeToFirstScreenMs));
}

bool StartupGateView::isUpdateRequired(const QString &current, const QString &required)
{
    const std::optional<QList<qint64>> have = versionParts(current);
    const std::optional<QList<qint64>> need = versionParts(required);
    if (!have || !need)
        return false;
    // Compares numbers, not text: 1.9.0 against 1.10.0 gives 9 < 10 and requires the update. 1.2
    // against 1.2.0 is equal in all three places and does not.
    for (int i = 0; i < 3; ++i) {
        const qint64 a = i < have->size() ? have->at(i) : 0;
        const qint64 b = i < need->size() ? need->at(i) : 0;
        if (a < b)
            return true;
        if (a > b)
            return false;
    }
    return false;
}

// Without a first screen the gate stays where it is. finished() is emitted once on either path,
// since replaceGate() emits it itself.
void StartupGateView::goToFirstScreen(PageTransition transition)
{
    if (QWidget *child = m_gate->takeChild())
        replaceGate(child, transition);
    else
        emit finished();
}

void StartupGateView::replaceGate(QWidget *page, PageTransition transition)
{
    Navigator *navigator = Navigator::of(m_gate);
    if (!navigator) {
        // The page has no parent at this point and nobody else would delete it.
        delete page;
    } else if (!navigator->replace(m_gate, page, transition)) {
        qCWarning(lcCore, "StartupGateView: the gate is no longer on its navigator");
    }
    emit finished();
}
