#pragma once

#include "core/ui/navigation/page_transition.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

class AppContext;
class StartupGate;
class QWidget;

// What the start-up gate does while its splash shows.
class StartupGateView : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMinimumSplashMs = 2200;
    static constexpr int kFadeToFirstScreenMs = 600;

    StartupGateView(StartupGate *gate, AppContext &context);

    // Starts runChecks() without waiting; called once the gate is on the
    // root navigator.
    void initState();

    // A stored ringing call, or one the server reports, opens the first
    // screen at once; maintenance and a too old version replace the gate by
    // the status screen at once; otherwise, also when a check fails, the
    // splash stays at least kMinimumSplashMs and fades into the first screen.
    QCoro::Task<void> runChecks();

    // Whether current is older than required, comparing the first three
    // dot-separated integers (missing ones count as 0). False when any part
    // of either text is not an integer.
    static bool isUpdateRequired(const QString &current, const QString &required);

signals:
    // The gate has handed its page over (or found itself gone).
    void finished();

private:
    QCoro::Task<void> runChecksGuarded();
    void goToFirstScreen(PageTransition transition);
    // Replaces the gate's own page, wherever it is in the stack: a page that
    // a deep link pushed above it stays on top.
    void replaceGate(QWidget *page, PageTransition transition);

    StartupGate *m_gate;
    AppContext &m_context;
    bool m_started = false;
};
