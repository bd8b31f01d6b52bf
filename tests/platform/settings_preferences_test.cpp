/*
 * Checks a preferences store against real INI files in temporary folders. Most tests write through
 * one instance and read through another on the same path, so a pass means the value went through
 * the file and not through memory. They move from typed values and awkward keys to damaged
 * content, failed writes and file modes. The mode tests set the umask first, because it decides
 * what a plain create would give.
 */
#include "platform/private_files.h"
#include "platform/settings_preferences.h"
#include "support/creation_watch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

#include <sys/stat.h>

namespace {

class SettingsPreferencesTest : public ::testing::Test
{
protected:
    // Nothing here creates the prefs folder: the store has to, unless a test makes it first.
    QString path() const { return dir.filePath(QStringLiteral("prefs/preferences.ini")); }
    QTemporaryDir dir;
};

TEST_F(SettingsPreferencesTest, EveryValueReadsBackWithItsTypeAfterAReopen)
{
    // Many of these look alike as plain text: 42 and "42", true and "true", 3.0 and a whole
    // number, an empty text and an empty list. The file has to record the type with the value to
    // keep them apart. The sum 0.1 + 0.2 is 0.30000000000000004, which is lost if fewer than 17
    // significant digits are written.
    const std::pair<QString, Preferences::Value> values[] = {
        { "int", qint64(42) },
        { "int_big", std::numeric_limits<qint64>::min() },
        { "int_text_like", qint64(0) },
        { "double", 0.1 + 0.2 },
        { "double_whole", 3.0 },
        { "bool_true", true },
        { "bool_false", false },
        { "text", QStringLiteral("привет, мир = ; # \"quoted\"") },
        { "text_numeric", QStringLiteral("42") },
        { "text_empty", QString("") },
        { "text_true", QStringLiteral("true") },
        { "list_one", QStringList { QStringLiteral("only") } },
        { "list_empty", QStringList {} },
        { "list_many", QStringList { QStringLiteral("a,b"), QString(), QStringLiteral("ü") } },
    };
    {
        // The inner scope ends the writer before the file is opened again.
        SettingsPreferences prefs(path());
        for (const auto &[key, value] : values)
            prefs.setValue(key, value);
    }
    SettingsPreferences reopened(path());
    for (const auto &[key, value] : values)
        EXPECT_EQ(reopened.value(key), std::optional<Preferences::Value>(value)) << key.toStdString();
    // The loop would miss a surplus key; the count of 14 does not.
    EXPECT_EQ(reopened.keys().size(), qsizetype(std::size(values)));
    // A value read as another type is absent.
    EXPECT_FALSE(reopened.getString(QStringLiteral("int")));
    EXPECT_FALSE(reopened.getInt(QStringLiteral("text_numeric")));
    EXPECT_FALSE(reopened.getBool(QStringLiteral("text_true")));
    EXPECT_FALSE(reopened.getString(QStringLiteral("list_one")));
}

TEST_F(SettingsPreferencesTest, WritesAreOnDiskWhenTheCallReturns)
{
    // The writer stays alive through the whole test, so a value it held back until its destructor
    // would be missing from the other stores.
    SettingsPreferences writer(path());
    writer.setInt(QStringLiteral("myId"), 7);
    writer.setString(QStringLiteral("myName"), QStringLiteral("Alice"));
    // Another store on the same file (as the background handler has) sees it.
    SettingsPreferences reader(path());
    EXPECT_EQ(reader.getInt(QStringLiteral("myId")), 7);

    writer.remove(QStringLiteral("myId"));
    EXPECT_FALSE(SettingsPreferences(path()).contains(QStringLiteral("myId")));
    writer.clear();
    EXPECT_TRUE(SettingsPreferences(path()).keys().isEmpty());
}

TEST_F(SettingsPreferencesTest, KeysWithSeparatorsStayWhole)
{
    // QSettings takes a slash as a group separator and does not keep a backslash as it is, so such
    // keys need escaping. "%2F" is what an escaped slash looks like: unless the percent sign is
    // escaped too, it would come back as "/".
    const QStringList keys = { QStringLiteral("draft/5"), QStringLiteral("a\\b"), QStringLiteral("100%"),
        QStringLiteral("%2F"), QStringLiteral("seedColor"), QStringLiteral("key with space") };
    {
        SettingsPreferences prefs(path());
        for (const QString &key : keys)
            prefs.setString(key, key);
    }
    SettingsPreferences reopened(path());
    QStringList listed = reopened.keys();
    listed.sort();
    QStringList expected = keys;
    expected.sort();
    EXPECT_EQ(listed, expected);
    for (const QString &key : keys)
        EXPECT_EQ(reopened.getString(key), key);
}

TEST_F(SettingsPreferencesTest, ADamagedFileReadsAsAbsentValues)
{
    QDir().mkpath(dir.filePath(QStringLiteral("prefs")));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    static const char damaged[]
        = "[General]\nmyId=i:notanumber\nflag=b:maybe\nlist=l:[1,2]\nplain=hello\nok=i:5\n"
          "\x00\xff garbage [[\n=\nbroken=\"unterminated\n";
    // The length is passed because the text holds a NUL in the middle, where a plain C string
    // would end. The 1 taken off is the closing NUL.
    file.write(damaged, sizeof(damaged) - 1);
    file.close();

    SettingsPreferences prefs(path());
    // myId is tagged as a number and flag as a bool without holding one, list holds numbers
    // instead of texts, and plain has no tag at all. Each counts as absent, while ok=i:5 from the
    // same file still reads.
    EXPECT_FALSE(prefs.contains(QStringLiteral("myId")));
    EXPECT_FALSE(prefs.contains(QStringLiteral("flag")));
    EXPECT_FALSE(prefs.contains(QStringLiteral("list")));
    EXPECT_FALSE(prefs.contains(QStringLiteral("plain")));
    EXPECT_EQ(prefs.getInt(QStringLiteral("ok")), 5);
    EXPECT_FALSE(prefs.keys().contains(QStringLiteral("plain")));
    // It can still be written, and the damaged original is kept aside.
    prefs.setInt(QStringLiteral("myId"), 3);
    SettingsPreferences reopened(path());
    EXPECT_EQ(reopened.getInt(QStringLiteral("myId")), 3);
    // The first write after the damage carries the readable values over: ok is still 5 beside the
    // new myId.
    EXPECT_EQ(reopened.getInt(QStringLiteral("ok")), 5);
    EXPECT_TRUE(QFile::exists(path() + QStringLiteral(".damaged")));
}

TEST_F(SettingsPreferencesTest, AWriteThatCannotReachTheDiskThrows)
{
    // A folder where the file should be: nothing can be written there.
    QDir().mkpath(path());
    // Opening the store on a folder must not throw, since only the write below is expected to.
    SettingsPreferences prefs(path());
    EXPECT_THROW(prefs.setInt(QStringLiteral("myId"), 1), PreferencesError);
}

TEST_F(SettingsPreferencesTest, TheFileItsFolderAndADamagedCopyArePrivateWhateverTheUmask)
{
    // Under umask 022 a plain create gives 0644 files and 0755 folders, so the 0600 and 0700
    // expected below have to come from the store itself.
    const ScopedUmask umask(022);
    struct Case
    {
        const char *name;
        const char *existing; // the file an older client left, 0644 in a 0755 folder; none: a first start
        bool damaged = false; // then a NUL and bytes no INI parser takes follow
    };
    for (const Case &c :
        { Case { "a first start", nullptr }, Case { "a file left readable", "[General]\nok=i:5\n" },
            Case { "a damaged file left readable", "[General]\nok=i:5\n", true } }) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("Velmora"));
        const QString file = folder + QStringLiteral("/preferences.ini");
        if (c.existing) {
            QDir().mkpath(folder);
            QFile old(file);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write(c.existing);
            if (c.damaged)
                old.write(QByteArray("\x00\xff [[\nbroken=\"unterminated\n", 24));
            old.close();
            // Makes sure the old file really starts out readable, or the later 0600 would prove
            // nothing.
            ASSERT_EQ(modeOf(file), 0644);
        }
        {
            // Several saves in a row, the last one a removal, so that a mode which a later save
            // loses would show.
            SettingsPreferences prefs(file);
            prefs.setString(QStringLiteral("draft"), QStringLiteral("черновик"));
            prefs.setInt(QStringLiteral("myId"), 3);
            prefs.remove(QStringLiteral("myId"));
        }
        EXPECT_EQ(SettingsPreferences(file).getString(QStringLiteral("draft")), QStringLiteral("черновик"));
        EXPECT_EQ(modeOf(folder), 0700);
        // Hidden entries are listed as well, so a leftover temporary file has its mode checked
        // too.
        const QStringList written
            = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        EXPECT_EQ(written.contains(QStringLiteral("preferences.ini.damaged")), c.damaged);
        for (const QString &name : written)
            EXPECT_EQ(modeOf(folder + u'/' + name), 0600) << name.toStdString();
    }
}

TEST_F(SettingsPreferencesTest, TheFolderTheFileAndTheLockOfEverySaveAreTheUsersAloneFromTheirFirstByte)
{
    const ScopedUmask umask(022);
    {
        // The watch starts before the store exists, to catch the folder at the moment it is
        // created.
        CreationWatch watch(dir.path());
        SettingsPreferences prefs(path());
        prefs.setInt(QStringLiteral("myId"), 1);
        EXPECT_TRUE(watch.entries().contains(QStringLiteral("prefs")));
        EXPECT_EQ(watch.notPrivate(), "");
    }

    const QString folder = dir.filePath(QStringLiteral("ready"));
    // This folder is made by hand so that a watch can sit on it before the first file appears
    // inside.
    ASSERT_TRUE(QDir().mkdir(folder, PrivateFiles::kFolderMode));
    CreationWatch watch(folder);
    SettingsPreferences prefs(folder + QStringLiteral("/preferences.ini"));
    // QSettings' lock file lives only while a save runs: save until the
    // watch has caught one.
    const QString lock = QStringLiteral("preferences.ini.lock");
    // Each pass stores a different number, so there is something new to save. While the lock is
    // unseen, value() gives a default entry with times at 0; the limit of 5000 turns a lock that
    // never shows into a failure instead of an endless loop.
    for (int i = 0; i < 5000 && watch.entries().value(lock).times == 0; ++i)
        prefs.setInt(QStringLiteral("n"), i);
    EXPECT_GT(watch.entries().value(lock).times, 0) << "no save's lock was seen";
    EXPECT_TRUE(watch.entries().contains(QStringLiteral("preferences.ini")));
    EXPECT_EQ(watch.notPrivate(), "");
    EXPECT_EQ(modeOf(folder + QStringLiteral("/preferences.ini")), 0600);
}

} // namespace
