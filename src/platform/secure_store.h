#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

// Raised when the key store cannot answer (no keyring reachable, access
// refused …). Never means "absent": callers must not treat it as a missing
// entry, and nothing falls back to keeping a secret in clear.
class SecureStoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The platform's secure key store. Coroutine parameters are taken by value:
// a reference would dangle across the first suspension.
class SecureStore
{
public:
    virtual ~SecureStore() = default;

    // std::nullopt only when the entry does not exist.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
    virtual QCoro::Task<void> removeAll() = 0;
};

// Kept in memory only; tests install it and can make it unreachable.
class MemorySecureStore final : public SecureStore
{
public:
    MemorySecureStore();
    ~MemorySecureStore() override;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    QCoro::Task<void> removeAll() override;

    // While unreachable every operation throws SecureStoreError.
    void setUnreachable(bool unreachable);
    // Direct access for test set-up and checks.
    std::optional<QString> peek(const QString &key) const;
    void put(const QString &key, const QString &value);
    int size() const;
    QStringList keys() const;

private:
    void checkReachable() const;

    struct Data;
    std::unique_ptr<Data> d;
};
