// The last activity the dead man's switch measures from: written at most
// once a minute, yet never lost to a wipe or a failed write.
#include "core/app/dead_man_switch_service.h"
#include "core/cache/client_temp_folder.h"
#include "db/qelt_engine.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Counts the writes that reach the store, and fails them on demand as a full
// disk would.
class CountingPreferences final : public Preferences
{
public:
    std::optional<Value> value(const QString &key) const override { return m_inner.value(key); }
    void setValue(const QString &key, const Value &value) override
    {
        if (failing)
            throw PreferencesError("the preferences file cannot be written");
        ++writes;
        m_inner.setValue(key, value);
    }
    void remove(const QString &key) override { m_inner.remove(key); }
    void clear() override { m_inner.clear(); }
    QStringList keys() const override { return m_inner.keys(); }

    int writes = 0;
    bool failing = false;

private:
    MemoryPreferences m_inner;
};

class DeadManSwitchActivityTest : public ::testing::Test
{
protected:
    std::optional<QString> stored() const
    {
        return prefs.getString(QString::fromLatin1(DeadManSwitchService::kLastActivityKey));
    }
    QString nowText() const { return clock.now().toLocalTime().toString(Qt::ISODateWithMs); }

    CountingPreferences prefs;
    MemorySecureStore secure;
    QeltEngine engine;
    FakeClock clock;
    QTemporaryDir tempRoot;
    ClientTempFolder temp { tempRoot.filePath(QStringLiteral("velmora-test")) };
    DeadManSwitchService service { prefs, secure, engine, temp, clock };
};

TEST_F(DeadManSwitchActivityTest, ActivityIsWrittenAtMostOnceAMinuteAndTheNextOneAfterIt)
{
    service.recordActivity();
    const QString first = nowText();
    EXPECT_EQ(stored(), first);
    for (int i = 0; i < 5; ++i) {
        clock.advance(10 * 1000);
        service.recordActivity();
    }
    EXPECT_EQ(prefs.writes, 1);
    EXPECT_EQ(stored(), first);

    clock.advance(10 * 1000);
    service.recordActivity();
    EXPECT_EQ(prefs.writes, 2);
    EXPECT_EQ(stored(), nowText());
}

TEST_F(DeadManSwitchActivityTest, AWipeAClockSetBackOrAFailedWriteDoNotSilenceTheNextActivity)
{
    service.recordActivity();

    // The preferences were cleared (a wipe): the next activity is stored at once.
    prefs.clear();
    clock.advance(1000);
    service.recordActivity();
    EXPECT_EQ(stored(), nowText());

    // The clock went back: what is stored must not stay in the future.
    clock.setNow(clock.now().addSecs(-60 * 60));
    service.recordActivity();
    EXPECT_EQ(stored(), nowText());

    // A failed write is logged, not thrown into the send that recorded it,
    // and the next call tries again.
    const int writes = prefs.writes;
    prefs.failing = true;
    clock.advance(DeadManSwitchService::kActivityWriteIntervalMs);
    LogCapture log;
    EXPECT_NO_THROW(service.recordActivity());
    EXPECT_TRUE(log.contains(QStringLiteral("DeadManSwitchService: the last activity could not be stored")));
    prefs.failing = false;
    clock.advance(1000);
    service.recordActivity();
    EXPECT_EQ(prefs.writes, writes + 1);
    EXPECT_EQ(stored(), nowText());
}

} // namespace
