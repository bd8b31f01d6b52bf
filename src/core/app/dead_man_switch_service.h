#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>

class AppContext;
class ClientTempFolder;
class Clock;
class Preferences;
class QeltEngine;
class SecureStore;

// The dead man's switch: when the user has not used the client for the
// chosen number of months, everything the client keeps locally is wiped at
// the next start. The settings page that chooses the months comes with the
// profile settings; start-up and the chat record activity here. One per
// context, made with it and reached through deadManSwitch(context).
class DeadManSwitchService : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kLastActivityKey = "dead_man_last_activity_time";

    // Times are the clock's, stored in local time.
    DeadManSwitchService(Preferences &preferences, SecureStore &secureStore, QeltEngine &engine,
        ClientTempFolder &tempFolder, Clock &clock, QObject *parent = nullptr);

    // The stored activity may lag the real one by this much: the switch
    // counts whole days, and a synced preferences write on every send or
    // chat open would stall the UI thread for nothing.
    static constexpr qint64 kActivityWriteIntervalMs = 60 * 1000;

    // Stores now as the last activity (ISO-8601 text), unless this service
    // stored one less than kActivityWriteIntervalMs ago and it is still
    // there. A write that fails is logged and tried again at the next call.
    void recordActivity();
    // Wipes when at least months × 30 whole days have passed since the last
    // activity, and answers whether it did. A period of 0 or less checks
    // nothing. Without a stored time it records one and answers false; any
    // failure is logged and answers false.
    QCoro::Task<bool> checkAndWipe(int months);
    // Every secure-store entry, every preference, the box "messages" (with
    // files set aside after a failed open) and the client's temporary folder
    // are deleted. The cached pictures, files and recordings there are
    // copies of the history too: a wipe that left them would leave it
    // readable.
    QCoro::Task<void> wipeLocalData();

private:
    QDateTime now() const;

    Preferences &m_preferences;
    SecureStore &m_secureStore;
    QeltEngine &m_engine;
    ClientTempFolder &m_tempFolder;
    Clock &m_clock;
    // The last activity this service wrote, and when (the clock's time).
    QString m_writtenActivity;
    QDateTime m_writtenAt;
};

// The context's dead man's switch.
DeadManSwitchService &deadManSwitch(const AppContext &context);
