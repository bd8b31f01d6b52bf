/*
 * Runs the dead man's switch on temporary folders, in-memory settings and secrets, and a clock
 * moved by hand. SetUp() fills in one user's data, a test places or omits the last activity time,
 * and check() measures it against the clock and may wipe. wiped() and untouched() then judge
 * secrets, settings, message file and cached files together. The last two tests aim the wipe at
 * symbolic links, which it must not follow.
 */
#include "core/app/dead_man_switch_service.h"
#include "core/cache/client_temp_folder.h"
#include "core/store/message_store_service.h"
#include "db/qelt.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr qint64 kHourMs = 60LL * 60 * 1000;
// Needs 64 bits: 30 days is 2,592,000,000 ms, beyond the 2,147,483,647 a 32-bit int can hold.
constexpr qint64 kDayMs = 24 * kHourMs;

const QString kLast = QStringLiteral("dead_man_last_activity_time");

void writeFile(const QString &path, qsizetype bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(QByteArray(bytes, 'x'));
}

// One user's local data: keys, settings, a box with a message, and cached
// files; the switch over a clock the test moves.
class DeadManSwitchTest : public ::testing::Test
{
protected:
    // The period test calls this again for each row, so every step has to work over data that is
    // already there as well as after a wipe.
    void SetUp() override
    {
        engine.init(QFile::encodeName(documents.path()).toStdString());
        engine.openBox(MessageStoreService::kBoxName, BoxCipher(QeltEngine::generateKey()));
        engine.box(MessageStoreService::kBoxName)->put(Key(1), Value(std::string("hello")));
        for (const char *key : { "qelt_key", "jwt_token", "my_private_key", "group_key_5", "app_pin" })
            secure.put(QLatin1String(key), QStringLiteral("secret"));
        preferences.setInt(QStringLiteral("myId"), 7);
        writeFile(temp.subfolder(QStringLiteral("images")) + QStringLiteral("/picture"), 300);
        writeFile(temp.subfolder(QStringLiteral("files")) + QStringLiteral("/voice.ogg"), 200);
    }

    // The last activity `ms` before the clock's now, as recordActivity writes it.
    void lastActivityAgo(qint64 ms)
    {
        // Local time in this format carries no zone or offset, as in 2024-05-01T13:45:07.123, so
        // it has to be read back as local time too.
        preferences.setString(kLast, clock.now().addMSecs(-ms).toLocalTime().toString(Qt::ISODateWithMs));
    }
    bool check(int months) { return runTask(service.checkAndWipe(months)); }
    bool wiped() const
    {
        return secure.size() == 0 && preferences.keys().isEmpty() && !QFile::exists(boxFile())
            && !QFileInfo::exists(temp.path());
    }
    bool untouched() const
    {
        // Five secrets from SetUp() and 300 + 200 = 500 cached bytes. The last activity time is
        // left out, so tests compare it themselves.
        return secure.size() == 5 && preferences.getInt(QStringLiteral("myId")) == 7 && QFile::exists(boxFile())
            && engine.isBoxOpen(MessageStoreService::kBoxName) && temp.sizeBytes() == 500;
    }
    QString boxFile() const { return documents.filePath(QStringLiteral("messages.qelt")); }

    QTemporaryDir documents;
    QTemporaryDir tempRoot;
    FakeClock clock;
    MemoryPreferences preferences;
    MemorySecureStore secure;
    QeltEngine engine;
    // A folder below tempRoot, so a wipe can remove the whole of it while tempRoot stays.
    ClientTempFolder temp { tempRoot.filePath(QStringLiteral("velmora-test")) };
    DeadManSwitchService service { preferences, secure, engine, temp, clock };
};

TEST_F(DeadManSwitchTest, WipesOnceMonthsTimesThirtyWholeDaysHavePassed)
{
    // A month counts as 30 days: 12 months end at 360 days, not 365. An hour short of the 30 days
    // still wipes nothing.
    const struct
    {
        int months;
        qint64 agoMs;
        bool wipe;
    } cases[] = {
        { 1, 29 * kDayMs + 23 * kHourMs, false },
        { 1, 30 * kDayMs, true },
        { 12, 359 * kDayMs, false },
        { 12, 360 * kDayMs, true },
        { 3, 365 * kDayMs, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.months << " months, " << c.agoMs / kHourMs << " hours");
        // An earlier row may have wiped everything, so the data is put back before each one.
        SetUp();
        lastActivityAgo(c.agoMs);
        const QString stored = *preferences.getString(kLast);
        LogCapture log;
        EXPECT_EQ(check(c.months), c.wipe);
        if (c.wipe) {
            EXPECT_TRUE(wiped());
            EXPECT_TRUE(log.contains("DEAD MAN'S SWITCH TRIGGERED!"));
            EXPECT_TRUE(log.contains("Самоуничтожение локальных криптографических данных успешно завершено."));
        } else {
            EXPECT_TRUE(untouched());
            EXPECT_EQ(preferences.getString(kLast), stored) << "a check never renews the time";
        }
    }
}

TEST_F(DeadManSwitchTest, AMissingTimeIsRecordedAndAPeriodOfNoneChecksNothing)
{
    EXPECT_FALSE(check(0));
    EXPECT_FALSE(check(-1));
    EXPECT_FALSE(preferences.getString(kLast)) << "a switch that is off reads and writes nothing";

    // The first active check has nothing to measure from: it stores the clock's now and reports no
    // wipe, so data without a recorded time gets a full period.
    EXPECT_FALSE(check(1));
    EXPECT_EQ(preferences.getString(kLast), clock.now().toLocalTime().toString(Qt::ISODateWithMs));
    EXPECT_TRUE(untouched());
    clock.advance(30 * kDayMs);
    EXPECT_TRUE(check(1)) << "the period runs from the time it recorded";
}

TEST_F(DeadManSwitchTest, AStoredTimeInTheFutureCountsFromThatMoment)
{
    preferences.setString(kLast, clock.now().addDays(10).toLocalTime().toString(Qt::ISODateWithMs));
    EXPECT_FALSE(check(1));
    // 39 days 23 hours less the 10 days ahead leaves 29 days 23 hours since the stored time; one
    // more hour makes the 30.
    clock.advance(39 * kDayMs + 23 * kHourMs);
    EXPECT_FALSE(check(1));
    EXPECT_TRUE(untouched());
    clock.advance(kHourMs);
    EXPECT_TRUE(check(1));
    EXPECT_TRUE(wiped());
}

TEST_F(DeadManSwitchTest, ATimeWithMicrosecondsIsReadToTheMillisecond)
{
    preferences.setString(kLast, QStringLiteral("2024-05-01T13:45:07.123456"));
    const QDateTime last(QDate(2024, 5, 1), QTime(13, 45, 7, 123), Qt::LocalTime);
    // One millisecond short of 30 days. If the fraction were dropped, the time would read as
    // 13:45:07.000 and this check would already be 122 ms past the limit.
    clock.setNow(last.addDays(30).addMSecs(-1).toUTC());
    EXPECT_FALSE(check(1));
    EXPECT_TRUE(untouched());
    clock.setNow(last.addDays(30).toUTC());
    EXPECT_TRUE(check(1));
}

TEST_F(DeadManSwitchTest, ATimeThatIsNoDateIsLoggedAndChangesNothing)
{
    // The third value has the shape of a date, but with month 13, day 45 and hour 99. Stored junk
    // is not replaced by the current time as a missing time is, and 400 days going by do not make
    // it trigger a wipe.
    for (const char *junk : { "yesterday", "", "2024-13-45T99:00:00", "\x01\x7f" }) {
        SCOPED_TRACE(junk);
        preferences.setString(kLast, QString::fromLatin1(junk));
        clock.advance(400 * kDayMs);
        LogCapture log;
        EXPECT_FALSE(check(1));
        EXPECT_TRUE(log.contains("Исключение в мониторинге Dead Man's Switch:"));
        EXPECT_EQ(preferences.getString(kLast), QString::fromLatin1(junk)) << "nothing is written";
        EXPECT_TRUE(untouched());
    }
}

TEST_F(DeadManSwitchTest, TheWipeRemovesLinksInTheTemporaryFolderNeverWhatTheyPointTo)
{
    QTemporaryDir outside;
    writeFile(outside.filePath(QStringLiteral("document.txt")), 100);
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("document.txt")), temp.path() + QStringLiteral("/file-link")));
    // Following this link while deleting recursively would remove document.txt in the other
    // folder.
    ASSERT_TRUE(QFile::link(outside.path(), temp.path() + QStringLiteral("/images/folder-link")));

    runTask(service.wipeLocalData());
    EXPECT_TRUE(wiped());
    EXPECT_TRUE(QFile::exists(outside.filePath(QStringLiteral("document.txt"))));
}

TEST_F(DeadManSwitchTest, ATemporaryFolderThatIsALinkIsLeftAloneAndTheWipeGoesOn)
{
    QTemporaryDir outside;
    writeFile(outside.filePath(QStringLiteral("document.txt")), 100);
    const QString planted = tempRoot.filePath(QStringLiteral("planted"));
    ASSERT_TRUE(QFile::link(outside.path(), planted));
    ClientTempFolder linked(planted);
    // Shares the fixture's stores but clears the linked folder, so wiped() does not fit here: it
    // also demands that the fixture's own temporary folder is gone.
    DeadManSwitchService overLink(preferences, secure, engine, linked, clock);

    LogCapture log;
    runTask(overLink.wipeLocalData());
    EXPECT_TRUE(QFile::exists(outside.filePath(QStringLiteral("document.txt"))));
    EXPECT_TRUE(QFileInfo(planted).isSymLink());
    EXPECT_TRUE(log.contains("ClientTempFolder:"));
    // Refusing the folder must not stop the other steps: secrets, settings and the message file
    // still go, and the wipe still logs its completion.
    EXPECT_EQ(secure.size(), 0);
    EXPECT_TRUE(preferences.keys().isEmpty());
    EXPECT_FALSE(QFile::exists(boxFile()));
    EXPECT_TRUE(log.contains("Самоуничтожение локальных криптографических данных успешно завершено."));
}

} // namespace
