#pragma once

#include "platform/secure_store.h"

#include <QObject>
#include <QStringList>

namespace QKeychain {
class Job;
}

// The platform key store through qtkeychain (Secret Service on Linux,
// Credential Manager on Windows). qtkeychain cannot list what it holds, so
// the names this store wrote are kept in one more entry of the key store
// itself: a wipe must find them even after the preferences were cleared.
// qtkeychain's insecure fallback stays off, so an unreachable key store is an
// error, never a reason to keep a secret in clear.
class KeychainSecureStore final : public QObject, public SecureStore
{
    Q_OBJECT
public:
    explicit KeychainSecureStore(QString service = QStringLiteral("Velmora"), QObject *parent = nullptr);
    ~KeychainSecureStore() override;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    QCoro::Task<void> removeAll() override;

    // The entry that lists the names written; not usable as a key.
    static QString namesEntryKey();

Q_SIGNALS:
    // Internal: the running operation finished, the next waiter may go.
    void operationFinished();

private:
    class Turn;
    QCoro::Task<void> waitForTurn();
    void endTurn();

    QCoro::Task<std::optional<QString>> readEntry(QString key);
    QCoro::Task<void> writeEntry(QString key, QString value);
    QCoro::Task<void> deleteEntry(QString key);
    QCoro::Task<QStringList> loadNames();
    QCoro::Task<void> saveNames(QStringList names);
    QCoro::Task<void> runJob(QKeychain::Job *job);

    QString m_service;
    bool m_busy = false;
};
