/*
 * Wipes local data once the user has been inactive for a set number of months. recordActivity()
 * keeps a time stamp in the preferences, and checkAndWipe() measures its age and, when the period
 * has run out, awaits wipeLocalData(). The check must come before a new activity is recorded,
 * since a fresh stamp restarts the period.
 */
#include "core/app/dead_man_switch_service.h"

#include "core/app/app_context.h"
#include "core/async/clock.h"
#include "core/cache/client_temp_folder.h"
#include "core/core_log.h"
#include "core/store/box_files_aside.h"
#include "core/store/message_store_service.h"
#include "db/qelt_engine.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"

#include <QDebug>

#include <stdexcept>

DeadManSwitchService::DeadManSwitchService(Preferences &preferences, SecureStore &secureStore, QeltEngine &engine,
    ClientTempFolder &tempFolder, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_secureStore(secureStore)
    , m_engine(engine)
    , m_tempFolder(tempFolder)
    , m_clock(clock)
{ }

QDateTime DeadManSwitchService::now() const
{
    return m_clock.now().toLocalTime();
}

void DeadManSwitchService::recordActivity()
{
    // Frequent calls are cheap: a write is skipped while this object's last one is younger than
    // the interval and its text is still what the preferences hold.
    const QDateTime at = m_clock.now();
    const QString key = QString::fromLatin1(kLastActivityKey);
    // A clock set back, or a wipe that cleared the preferences, writes again.
    if (m_writtenAt.isValid() && m_writtenAt <= at && m_writtenAt.msecsTo(at) < kActivityWriteIntervalMs
        && m_preferences.getString(key) == m_writtenActivity)
        return;
    // The text carries local time without a UTC offset, so reading it back takes it in the
    // machine's current time zone.
    const QString stamp = at.toLocalTime().toString(Qt::ISODateWithMs);
    try {
        m_preferences.setString(key, stamp);
    } catch (const PreferencesError &error) {
        qCWarning(lcCore).noquote() << "DeadManSwitchService: the last activity could not be stored:"
                                    << error.what();
        // Returning before the two members are set means the next call tries the write again
        // instead of being held back by the interval.
        return;
    }
    m_writtenActivity = stamp;
    m_writtenAt = at;
}

QCoro::Task<bool> DeadManSwitchService::checkAndWipe(int months)
{
    // A period of none is the switch off: any time since would count as
    // "at least 0 days" and wipe.
    if (months <= 0)
        co_return false;
    // A failure in here ends in a logged warning and false, so a stamp that can't be read never
    // triggers a wipe.
    try {
        const std::optional<QString> stored = m_preferences.getString(QString::fromLatin1(kLastActivityKey));
        if (!stored) {
            // With no stamp there is nothing to measure, so the period starts now.
            recordActivity();
            co_return false;
        }
        const QDateTime last = QDateTime::fromString(*stored, Qt::ISODateWithMs);
        if (!last.isValid())
            throw std::runtime_error("the last activity time cannot be read: " + stored->toStdString());
        // Division drops the part day and a month counts as 30 days: for 3 months, 89 days and 23
        // hours give 89 and nothing happens, while 90 full days wipe. A stamp in the future gives
        // zero or a negative number and doesn't wipe.
        const qint64 days = last.msecsTo(now()) / (24LL * 60 * 60 * 1000);
        if (days >= qint64(months) * 30) {
            qCWarning(lcCore,
                "DeadManSwitchService: 🚨 DEAD MAN'S SWITCH TRIGGERED! Wiping all E2EE identity keys and "
                "local "
                "database.");
            co_await wipeLocalData();
            co_return true;
        }
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "DeadManSwitchService: Исключение в мониторинге Dead Man's Switch:"
                                    << e.what();
    }
    co_return false;
}

QCoro::Task<void> DeadManSwitchService::wipeLocalData()
{
    // The stored secrets go first. If this throws, the preferences and files are not touched and
    // checkAndWipe() returns false.
    co_await m_secureStore.removeAll();
    m_preferences.clear();
    // Caught here so that trouble with the box files doesn't keep the temporary folder from being
    // cleared. Copies set aside earlier hold the same box's data and are deleted too, provided the
    // engine has a home directory.
    try {
        m_engine.deleteBoxFiles(MessageStoreService::kBoxName);
        if (const auto &home = m_engine.homeDirectory())
            BoxFilesAside::deleteSetAside(
                QString::fromStdString(home->string()), QString::fromLatin1(MessageStoreService::kBoxName));
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "DeadManSwitchService: Ошибка удаления БД Qelt с накопителя:"
                                    << e.what();
    }
    // Never through a link: the folder sits in the shared temporary folder.
    if (!m_tempFolder.clear())
        qCWarning(lcCore) << "DeadManSwitchService: the temporary folder could not be cleared";
    qCInfo(lcCore,
        "DeadManSwitchService: ✅ Самоуничтожение локальных криптографических данных успешно завершено.");
}

DeadManSwitchService &deadManSwitch(const AppContext &context)
{
    // Looked up in the context on each call; nothing is cached here.
    return context.service<DeadManSwitchService>();
}
