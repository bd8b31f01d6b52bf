/*
 * Keeps the key store in one in-memory hash, shared by the coroutine operations and the direct
 * accessors. The four coroutines call checkReachable() first, so a refused one changes nothing;
 * peek(), put(), size() and keys() skip that check and work even while the store is unreachable.
 */
#include "platform/secure_store.h"

#include <QHash>

struct MemorySecureStore::Data
{
    QHash<QString, QString> entries;
    bool unreachable = false;
};

MemorySecureStore::MemorySecureStore()
    : d(std::make_unique<Data>())
{ }
MemorySecureStore::~MemorySecureStore() = default;

void MemorySecureStore::checkReachable() const
{
    if (d->unreachable)
        throw SecureStoreError("SecureStore: no key store is reachable");
}

// A throw inside the coroutine reaches the caller at co_await, not at the call itself.
QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    checkReachable();
    co_return peek(key);
}

QCoro::Task<void> MemorySecureStore::write(QString key, QString value)
{
    checkReachable();
    d->entries.insert(key, value);
    co_return;
}

QCoro::Task<void> MemorySecureStore::remove(QString key)
{
    checkReachable();
    d->entries.remove(key);
    co_return;
}

QCoro::Task<void> MemorySecureStore::removeAll()
{
    checkReachable();
    d->entries.clear();
    co_return;
}

void MemorySecureStore::setUnreachable(bool unreachable)
{
    d->unreachable = unreachable;
}

std::optional<QString> MemorySecureStore::peek(const QString &key) const
{
    // An entry holding an empty string is still found, unlike an absent one.
    auto it = d->entries.constFind(key);
    if (it == d->entries.constEnd())
        return std::nullopt;
    return *it;
}

void MemorySecureStore::put(const QString &key, const QString &value)
{
    d->entries.insert(key, value);
}
int MemorySecureStore::size() const
{
    return int(d->entries.size());
}

QStringList MemorySecureStore::keys() const
{
    return d->entries.keys();
}
