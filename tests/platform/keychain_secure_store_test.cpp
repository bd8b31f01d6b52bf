// The key store over the real platform back-end. CTest runs these under a
// private D-Bus session with gnome-keyring (with_keyring.sh); the
// "Unreachable" cases run with no session bus at all.
#include "platform/keychain_secure_store.h"
#include "support/run_task.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace {

// A service of its own per test, so tests never see each other's entries.
QString freshService()
{
    // The random part also separates one run from the next: entries left by a run that broke off
    // cannot turn up in a later one.
    return QStringLiteral("velmora-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

TEST(KeychainSecureStore, WritesReadsOverwritesAndRemoves)
{
    KeychainSecureStore store(freshService());
    // An empty optional means there is no such entry, which is different from an entry holding an
    // empty text.
    EXPECT_FALSE(runTask(store.read(QStringLiteral("jwt_token"))).has_value());
    runTask(store.write(QStringLiteral("jwt_token"), QStringLiteral("first")));
    EXPECT_EQ(runTask(store.read(QStringLiteral("jwt_token"))), QString("first"));
    // Replaces the first value, with characters outside Latin-1, so the text encoding is tested
    // both ways as well.
    runTask(store.write(QStringLiteral("jwt_token"), QStringLiteral("секрет ✓")));
    EXPECT_EQ(runTask(store.read(QStringLiteral("jwt_token"))), QString("секрет ✓"));
    runTask(store.write(QStringLiteral("empty"), QString()));
    // An empty optional does not equal a string, so this passes only if the entry exists and holds
    // an empty text.
    EXPECT_EQ(runTask(store.read(QStringLiteral("empty"))), QString());
    runTask(store.remove(QStringLiteral("jwt_token")));
    EXPECT_FALSE(runTask(store.read(QStringLiteral("jwt_token"))).has_value());
    // Removing what is not there is no error.
    runTask(store.remove(QStringLiteral("never_written")));
}

// The second store has to learn the first one's names from what is kept in the key store, since
// the first instance is gone by then. A wipe that knew only its own writes would leave qelt_key
// and jwt_token behind.
TEST(KeychainSecureStore, AWipeRemovesEveryEntryWrittenByAnyInstance)
{
    const QString service = freshService();
    {
        KeychainSecureStore first(service);
        runTask(first.write(QStringLiteral("qelt_key"), QStringLiteral("k1")));
        runTask(first.write(QStringLiteral("jwt_token"), QStringLiteral("t1")));
    }
    KeychainSecureStore second(service);
    EXPECT_EQ(runTask(second.read(QStringLiteral("qelt_key"))), QString("k1"));
    runTask(second.write(QStringLiteral("group_key_5"), QStringLiteral("g5")));
    runTask(second.removeAll());
    // Reads through a fresh instance, so the answer cannot come from anything the second one
    // remembers.
    KeychainSecureStore third(service);
    for (const char *key : { "qelt_key", "jwt_token", "group_key_5" })
        EXPECT_FALSE(runTask(third.read(QString::fromLatin1(key))).has_value()) << key;
    runTask(third.removeAll()); // nothing left: still fine
}

TEST(KeychainSecureStore, WritesStartedTogetherKeepEveryName)
{
    KeychainSecureStore store(freshService());
    // QCoro tasks start running when they are created, so the three writes overlap before any is
    // waited for. If one lost another's name from the shared list, the wipe would miss that entry
    // and the read below would still find it.
    auto a = store.write(QStringLiteral("a"), QStringLiteral("1"));
    auto b = store.write(QStringLiteral("b"), QStringLiteral("2"));
    auto c = store.write(QStringLiteral("c"), QStringLiteral("3"));
    runTask(std::move(a));
    runTask(std::move(b));
    runTask(std::move(c));
    runTask(store.removeAll());
    for (const char *key : { "a", "b", "c" })
        EXPECT_FALSE(runTask(store.read(QString::fromLatin1(key))).has_value()) << key;
}

// The list of names is kept as an entry beside the values, so its key is reserved. Storing a value
// there would overwrite what a wipe relies on.
TEST(KeychainSecureStore, TheListOfNamesIsNotAKey)
{
    KeychainSecureStore store(freshService());
    EXPECT_THROW(
        runTask(store.write(KeychainSecureStore::namesEntryKey(), QStringLiteral("x"))), SecureStoreError);
    EXPECT_THROW(runTask(store.read(KeychainSecureStore::namesEntryKey())), SecureStoreError);
}

// An unreachable store cannot know whether an entry exists, so reading throws and does not return
// the empty optional that means absent. Writing and wiping report the failure in the same way.
TEST(KeychainSecureStoreUnreachable, FailsWithAnErrorAndNeverAnswersAbsent)
{
    KeychainSecureStore store(freshService());
    EXPECT_THROW(runTask(store.read(QStringLiteral("jwt_token"))), SecureStoreError);
    EXPECT_THROW(runTask(store.write(QStringLiteral("jwt_token"), QStringLiteral("t"))), SecureStoreError);
    EXPECT_THROW(runTask(store.removeAll()), SecureStoreError);
}

} // namespace
