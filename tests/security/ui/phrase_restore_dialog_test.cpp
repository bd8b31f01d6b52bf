/*
 * Deletes a restore dialog while its key write is still pending and checks that the restore
 * carries on without it. The dialog's confirm() runs until the held store suspends it inside
 * write(). The test then deletes the dialog, emits released() and runs the task to its end, so the
 * key must reach the inner store with no dialog left.
 */
#include "core/app/app_context.h"
#include "core/net/server_config.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "security/e2ee_manager.h"
#include "security/key_recovery_service.h"
#include "security/ui/phrase_restore_dialog.h"
#include "support/run_task.h"

#include <QCoro/QCoroSignal>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A key store whose writes wait until the test lets them through.
class HeldSecureStore final : public QObject, public SecureStore
{
    Q_OBJECT
public:
    QCoro::Task<std::optional<QString>> read(QString key) override { return m_inner.read(std::move(key)); }
    QCoro::Task<void> write(QString key, QString value) override
    {
        // Counted before the suspension, so a test can see that a write has begun while nothing is
        // stored yet.
        ++m_heldWrites;
        co_await qCoro(this, &HeldSecureStore::released);
        co_await m_inner.write(std::move(key), std::move(value));
    }
    QCoro::Task<void> remove(QString key) override { return m_inner.remove(std::move(key)); }
    QCoro::Task<void> removeAll() override { return m_inner.removeAll(); }

    int heldWrites() const { return m_heldWrites; }
    std::optional<QString> peek(const QString &key) const { return m_inner.peek(key); }

Q_SIGNALS:
    void released();

private:
    MemorySecureStore m_inner;
    int m_heldWrites = 0;
};

// The phrase of 16 zero bytes: the key it restores is those bytes twice.
const QString kZeroPhrase = QStringLiteral(
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about");

} // namespace

TEST(PhraseRestoreDialog, ClosedWhileTheKeyIsStoredTheRestoreEndsWithoutTouchingTheDialog)
{
    auto held = std::make_unique<HeldSecureStore>();
    // Taken before the move below; from then on the context owns the store and this reference is
    // the test's way in.
    HeldSecureStore &store = *held;
    AppContext context(ServerConfig::forOrigin(QStringLiteral("http://127.0.0.1:9")),
        std::make_unique<MemoryPreferences>(), std::move(held));
    auto *e2ee = new E2eeManager(context.secureStore());
    context.addService(e2ee);
    context.addService(new KeyRecoveryService(*e2ee));

    auto *dialog = new PhraseRestoreDialog(&context);
    dialog->phraseField()->setPlainText(kZeroPhrase);
    QCoro::Task<void> restoring = dialog->confirm();
    // Proves the restore is suspended in the write; otherwise the deletion below would not fall in
    // the middle of it.
    ASSERT_EQ(store.heldWrites(), 1);
    delete dialog;

    Q_EMIT store.released();
    runTask(std::move(restoring));
    EXPECT_EQ(store.peek(QLatin1String(E2eeManager::kPrivateKeyEntry)),
        QString::fromLatin1(QByteArray(32, '\0').toBase64()));
}

#include "phrase_restore_dialog_test.moc"
