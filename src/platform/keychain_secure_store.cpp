/*
 * Stores each secret as its own key store entry and keeps a JSON list of the names beside them for
 * removeAll() to follow. Operations that change entries first pass waitForTurn(), then hold a Turn
 * until they end, while read() goes straight to its single entry. Below them, each entry access
 * creates one qtkeychain job, awaits it in runJob() and turns its error into SecureStoreError,
 * except that a missing entry is a normal result for reads and deletes.
 */
#include "platform/keychain_secure_store.h"

#include <QCoro/QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <qt6keychain/keychain.h>

#include <memory>

namespace {

const QString kNamesEntry = QStringLiteral("velmora.secure_store.names");

// A waiting coroutine can resume from within the job's own finished signal, with the job still on
// the call stack. deleteLater() puts the deletion off until control is back in the event loop.
struct JobDeleter
{
    void operator()(QKeychain::Job *job) const { job->deleteLater(); }
};
template <class J> using JobPtr = std::unique_ptr<J, JobDeleter>;

template <class J> JobPtr<J> makeJob(const QString &service, const QString &key)
{
    JobPtr<J> job(new J(service));
    // A job deletes itself after finishing by default; JobPtr owns it here, and its error and text
    // are read after the wait.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

[[noreturn]] void fail(const char *what, const QKeychain::Job &job)
{
    throw SecureStoreError(std::string("KeychainSecureStore: ") + what + " failed ("
        + std::to_string(job.error()) + "): " + job.errorString().toStdString());
}

// Writing to this key would replace the list of names, and removeAll() would then miss the secrets
// it held.
void rejectReservedKey(const QString &key)
{
    if (key == kNamesEntry)
        throw SecureStoreError("KeychainSecureStore: this key name is reserved");
}

} // namespace

// Releases the store's turn when an operation ends, also by an exception.
class KeychainSecureStore::Turn
{
public:
    explicit Turn(KeychainSecureStore *store)
        : m_store(store)
    { }
    ~Turn()
    {
        if (m_store)
            m_store->endTurn();
    }
    Turn(const Turn &) = delete;
    Turn &operator=(const Turn &) = delete;

private:
    // Turns null when the store is destroyed, so a Turn that outlives it does not call into a dead
    // object.
    QPointer<KeychainSecureStore> m_store;
};

KeychainSecureStore::KeychainSecureStore(QString service, QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
{ }

KeychainSecureStore::~KeychainSecureStore() = default;

QString KeychainSecureStore::namesEntryKey()
{
    return kNamesEntry;
}

// Writes and deletes change the names entry by read-modify-write across
// several waits; one operation at a time keeps two of them from losing a name.
QCoro::Task<void> KeychainSecureStore::waitForTurn()
{
    QPointer<KeychainSecureStore> self(this);
    // A loop because the signal wakes all waiters: the first to resume takes the turn, and the
    // rest find m_busy set again and go on waiting.
    while (m_busy) {
        co_await qCoro(this, &KeychainSecureStore::operationFinished);
        // Checked before the loop reads m_busy again, which would touch a destroyed store.
        if (!self)
            throw SecureStoreError("KeychainSecureStore: the store was closed");
    }
    m_busy = true;
}

void KeychainSecureStore::endTurn()
{
    m_busy = false;
    Q_EMIT operationFinished();
}

QCoro::Task<void> KeychainSecureStore::runJob(QKeychain::Job *job)
{
    QPointer<KeychainSecureStore> self(this);
    bool finished = false;
    // Some back-ends finish inside start(); the flag catches that case.
    QObject::connect(job, &QKeychain::Job::finished, job, [&finished] { finished = true; });
    job->start();
    // Waiting for a signal that has already been emitted would never end.
    if (!finished)
        co_await qCoro(job, &QKeychain::Job::finished);
    // The callers may go on with further steps on the store, so the exception stops them here.
    if (!self)
        throw SecureStoreError("KeychainSecureStore: the store was closed");
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::readEntry(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    co_await runJob(job.get());
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        fail("reading an entry", *job);
    co_return job->textData();
}

QCoro::Task<void> KeychainSecureStore::writeEntry(QString key, QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError)
        fail("writing an entry", *job);
}

QCoro::Task<void> KeychainSecureStore::deleteEntry(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    co_await runJob(job.get());
    // A missing entry counts as deleted. A name can be listed without a secret when its write
    // failed halfway, and a wipe must get past it.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        fail("deleting an entry", *job);
}

QCoro::Task<QStringList> KeychainSecureStore::loadNames()
{
    const std::optional<QString> stored = co_await readEntry(kNamesEntry);
    QStringList names;
    if (!stored)
        co_return names;
    // A damaged list must not stop a wipe: what can be read is still wiped.
    const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8());
    // Broken JSON gives an empty array and so no names; in a readable one, ["a", 1, "a"] yields
    // just "a".
    for (const QJsonValue &v : doc.array()) {
        if (v.isString() && !names.contains(v.toString()))
            names.append(v.toString());
    }
    co_return names;
}

QCoro::Task<void> KeychainSecureStore::saveNames(QStringList names)
{
    co_await writeEntry(kNamesEntry,
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact)));
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    rejectReservedKey(key);
    co_return co_await readEntry(key);
}

QCoro::Task<void> KeychainSecureStore::write(QString key, QString value)
{
    rejectReservedKey(key);
    co_await waitForTurn();
    // Created right after the turn is taken, with no wait between, so that every way out from here
    // gives it back.
    Turn turn(this);
    // The name is listed before the secret exists, so that no secret is ever
    // left behind unlisted when the second step fails.
    QStringList names = co_await loadNames();
    if (!names.contains(key)) {
        names.append(key);
        co_await saveNames(names);
    }
    co_await writeEntry(key, value);
}

QCoro::Task<void> KeychainSecureStore::remove(QString key)
{
    rejectReservedKey(key);
    co_await waitForTurn();
    Turn turn(this);
    // The reverse of the order in write(): if a later step fails, a name without a secret remains,
    // never a secret without a name.
    co_await deleteEntry(key);
    QStringList names = co_await loadNames();
    if (names.removeAll(key) > 0)
        co_await saveNames(names);
}

QCoro::Task<void> KeychainSecureStore::removeAll()
{
    co_await waitForTurn();
    Turn turn(this);
    const QStringList names = co_await loadNames();
    for (const QString &name : names)
        co_await deleteEntry(name);
    // The list goes last, so a wipe that fails partway can be repeated with the names still known.
    co_await deleteEntry(kNamesEntry);
}
