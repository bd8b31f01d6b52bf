/*
 * Holds the state behind the recovery page, namely the phrase, whether the methods are shown and
 * whether work is running, and carries out the actions as coroutines. createMasterKey() is what
 * fills in the phrase and opens the methods. The other actions check that state, ask the user
 * through a dialog, sheet or scanner pushed onto the navigator, and report with a snack. During a
 * wait the view or the page may go, so a LifeGuard made beforehand is asked before members are
 * touched again, and what is needed regardless is held in locals.
 */
#include "security/ui/recovery_methods_screen_view.h"

#include "core/app/app_context.h"
#include "core/app/locale_provider.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/net/api_client.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/dialog_buttons.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/outlined_field.h"
#include "core/ui/widgets/progress_ring.h"
#include "core/ui/widgets/themed_label.h"
#include "platform/file_dialogs.h"
#include "platform/secure_store.h"
#include "security/e2ee_manager.h"
#include "security/key_format.h"
#include "security/key_recovery_service.h"
#include "security/security_log.h"
#include "security/security_services.h"
#include "security/ui/qr_scanner_screen.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

constexpr QRgb kSuccessGreen = 0xFF2E7D32;

QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

QFont monospaceFont(double pointSize)
{
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSizeF(pointSize);
    return font;
}

// The frame every dialog of the page shares: a title, a text and, where a
// weak secret guards the result, one line on what guards it.
QVBoxLayout *dialogColumn(QWidget *dialog, const QString &title, const QString &text, const QString &note)
{
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *heading = new QLabel(title, dialog);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setFont(AppTheme::font(theme.text().headlineSmall));
    column->addWidget(heading);
    if (!text.isEmpty())
        column->addWidget(themedLabel(text, theme.text().bodyMedium, c.onSurfaceVariant, dialog));
    if (!note.isEmpty()) {
        QLabel *line = themedLabel(note, theme.text().bodySmall, c.error, dialog);
        line->setObjectName(QStringLiteral("guardNote"));
        column->addWidget(line);
    }
    dialog->setMinimumWidth(420);
    return column;
}

// Adds a caption and a masked input to the column. The input is returned for reading later, but it
// goes with the dialog and must not be used once that is closed.
QLineEdit *secretField(QWidget *dialog, QVBoxLayout *column, const QString &label, const QString &name)
{
    const AppTheme &theme = AppTheme::current();
    auto *caption = new QLabel(label, dialog);
    caption->setFont(AppTheme::font(theme.text().labelMedium));
    setTextColor(caption, theme.scheme().primary);
    column->addWidget(caption);
    auto *field = new QLineEdit(dialog);
    field->setObjectName(name);
    field->setAccessibleName(label);
    field->setEchoMode(QLineEdit::Password);
    field->setFont(AppTheme::font(theme.text().bodyLarge));
    column->addWidget(new OutlinedField(field, dialog));
    return field;
}

// Hands `result` to whoever waits on the dialog. The default is an invalid QVariant, which callers
// take as cancelled. An empty string is a valid answer: confirming the export with an empty field
// gives a PIN of size 0, which is then turned down with a message.
void closeDialog(QWidget *content, const QVariant &result = {})
{
    if (Navigator *navigator = Navigator::of(content))
        navigator->closeOverlay(content, result);
}

// A modal wait that a tap outside does not close; the caller closes it.
QWidget *progressDialog(const QString &text)
{
    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("progressDialog"));
    auto *row = new QHBoxLayout(dialog);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(new ProgressRing(28, dialog));
    row->addWidget(themedLabel(
        text, AppTheme::current().text().bodyLarge, AppTheme::current().scheme().onSurface, dialog));
    return dialog;
}

// Run detached, so that the dialog stays up while the transfer goes on and closes it later. The
// navigator is held weakly, as it may be gone by the time it is needed.
QCoro::Task<void> keepDialog(QPointer<Navigator> navigator, QWidget *content)
{
    if (navigator)
        co_await navigator->showDialog(content, false);
}

} // namespace

RecoveryMethodsScreenView::RecoveryMethodsScreenView(AppContext &context, QWidget *screen, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_screen(screen)
{
    // The page asks for its texts anew at each build, so a language change is passed on as a
    // change of state.
    connect(&context.locale(), &LocaleProvider::changed, this, &RecoveryMethodsScreenView::changed);
}

QString RecoveryMethodsScreenView::text(const QString &key) const
{
    return m_context.locale().translate(key);
}

// Actions test this before they use Navigator::of(m_screen) without a null check. The answer holds
// only until the next wait, since the page can leave the navigator meanwhile.
bool RecoveryMethodsScreenView::shown() const
{
    return m_screen && Navigator::of(m_screen);
}

// Signals on each call, which createMasterKey() relies on: it sets the phrase and the methods flag
// silently and lets the closing setBusy(false) bring both to the page.
void RecoveryMethodsScreenView::setBusy(bool busy)
{
    m_busy = busy;
    emit changed();
}

void RecoveryMethodsScreenView::showSnack(const QString &text, bool isError)
{
    if (!shown())
        return;
    if (isError)
        ::showSnack(m_screen, text, true);
    else
        ::showSnack(m_screen, text, QColor::fromRgba(kSuccessGreen));
}

QCoro::Task<void> RecoveryMethodsScreenView::createMasterKey()
{
    if (m_busy)
        co_return;
    const LifeGuard guard(this);
    // Held in a local because the steps after the second wait run even if the view is gone, and
    // must reach the context without `this`.
    AppContext *context = &m_context;
    setBusy(true);
    try {
        E2eeManager &e2ee = e2eeManager(*context);
        const std::optional<QByteArray> key = co_await e2ee.storedPrivateKey();
        if (!guard.alive())
            co_return;
        // A 32-byte key goes on to the phrase only when bytes 16–31 repeat bytes 0–15. One
        // differing byte ends here, with the methods shown but no phrase, so the page offers just
        // cloud sync and QR. A missing key, or one of another length, is not stopped by this test.
        if (key && key->size() == 32 && key->left(16) != key->mid(16)) {
            // No phrase restores this key: promise none, post no hash.
            showSnack(text(QStringLiteral("seed_unavailable_for_key")), true);
            m_methodsShown = true;
            m_phrase.reset();
        } else {
            const QString phrase = co_await keyRecovery(*context).phraseFromKey();
            // The server has to accept the hash before the phrase is shown. If the call throws, no
            // phrase is stored and the view stays as it was, so the user doesn't write down words
            // the server knows nothing of.
            co_await context->api().setupRecovery(KeyRecoveryService::hashPhrase(phrase));
            if (!guard.alive())
                co_return;
            if (shown()) {
                m_phrase = phrase;
                m_methodsShown = true;
            }
        }
    } catch (const std::exception &e) {
        qCWarning(lcSecurity).noquote()
            << "RecoveryMethodsScreen: the master key was not set up:" << errorText(e);
        if (!guard.alive())
            co_return;
        showSnack(text(QStringLiteral("error")), true);
    }
    if (guard.alive())
        setBusy(false);
}

QCoro::Task<void> RecoveryMethodsScreenView::showFriendParts()
{
    if (!m_phrase || !shown())
        co_return;
    QStringList parts;
    try {
        parts = KeyRecoveryService::splitPhrase(*m_phrase);
    } catch (const std::exception &e) {
        showSnack(QStringLiteral("Ошибка разделения ключа: ") + errorText(e), true);
        co_return;
    }
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("friendPartsSheet"));
    QVBoxLayout *column = dialogColumn(sheet, QStringLiteral("Доверенные контакты"),
        QStringLiteral("Мастер-ключ разделен на 3 независимые части. Передайте эти карточки трем разным "
                       "друзьям. При потере аккаунта вам понадобятся все три части."),
        text(QStringLiteral("friend_parts_guard_note")));
    const LifeGuard guard(this);
    for (int n = 1; n <= parts.size(); ++n) {
        const QString part = parts.at(n - 1);
        auto *card = new QWidget(sheet);
        card->setObjectName(QStringLiteral("friendPart%1").arg(n));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(0, 4, 0, 4);
        auto *texts = new QVBoxLayout;
        texts->addWidget(themedLabel(
            QStringLiteral("Часть %1 (для Друга %1):").arg(n), theme.text().labelLarge, c.primary, card));
        auto *words = new QLabel(part, card);
        words->setObjectName(QStringLiteral("partText"));
        words->setFont(monospaceFont(12));
        words->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(words);
        row->addLayout(texts, 1);
        auto *copy = new MaterialButton(QStringLiteral("Копировать"), MaterialButton::Style::text, card);
        copy->setObjectName(QStringLiteral("copyPart"));
        // The part is captured by value and reaches the clipboard without the view. Only the snack
        // needs the view, so only that asks the guard.
        QObject::connect(copy, &QAbstractButton::clicked, card, [this, guard, part, n] {
            QApplication::clipboard()->setText(part);
            if (guard.alive())
                showSnack(QStringLiteral("Часть %1 скопирована").arg(n), false);
        });
        row->addWidget(copy);
        column->addWidget(card);
    }
    QHBoxLayout *buttons = dialogButtonRow(column);
    MaterialButton *done = dialogButton(buttons, QStringLiteral("Готово"), QStringLiteral("doneButton"),
        MaterialButton::Style::filled, sheet);
    QObject::connect(done, &QAbstractButton::clicked, sheet, [sheet] { closeDialog(sheet); });
    co_await Navigator::of(m_screen)->showBottomSheet(sheet);
}

QCoro::Task<void> RecoveryMethodsScreenView::exportKeyFile()
{
    if (!m_phrase || !shown() || m_busy)
        co_return;
    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("pinDialog"));
    QVBoxLayout *column = dialogColumn(dialog, QStringLiteral("Резервная копия .qkey"),
        QStringLiteral("Придумайте 4-значный PIN-код для защиты и шифрования вашего файла восстановления:"),
        text(QStringLiteral("key_file_guard_note")));
    QLineEdit *field
        = secretField(dialog, column, QStringLiteral("PIN-код (4 цифры)"), QStringLiteral("pinField"));
    field->setMaxLength(4);
    field->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    QHBoxLayout *buttons = dialogButtonRow(column);
    MaterialButton *cancel = dialogButton(buttons, QStringLiteral("Отмена"), QStringLiteral("cancelButton"),
        MaterialButton::Style::text, dialog);
    MaterialButton *confirm = dialogButton(buttons, QStringLiteral("Экспорт"), QStringLiteral("exportButton"),
        MaterialButton::Style::filled, dialog);
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, [dialog] { closeDialog(dialog); });
    QObject::connect(
        confirm, &QAbstractButton::clicked, dialog, [dialog, field] { closeDialog(dialog, field->text()); });

    const LifeGuard guard(this);
    const QVariant answer = co_await Navigator::of(m_screen)->showDialog(dialog);
    if (!guard.alive() || !answer.isValid())
        co_return;
    // Trimmed before it is counted: " 123" fills the four places of the field but has three
    // characters here, and is rejected.
    const QString pin = answer.toString().trimmed();
    if (pin.size() != 4) {
        showSnack(QStringLiteral("PIN-код должен состоять ровно из 4 цифр"), true);
        co_return;
    }
    AppContext *context = &m_context;
    const QString phrase = *m_phrase;
    setBusy(true);
    try {
        // Encrypted before the user is asked for a place, so a failure here is reported without a
        // file dialog in between.
        const QString fileText = KeyRecoveryService::encryptWithPin(phrase, pin);
        const std::optional<QString> path
            = co_await context->fileDialogs().saveFile(QStringLiteral("Сохранить файл восстановления:"),
                QString::fromLatin1(KeyRecoveryService::kKeyFileName));
        // No path means that no file was chosen: nothing is written and nothing reported. With a
        // path the file is written from locals even if the view is gone by then; only the snack is
        // left out.
        if (path) {
            KeyRecoveryService::writeKeyFile(*path, fileText);
            if (guard.alive())
                showSnack(QStringLiteral("Файл восстановления сохранен!"), false);
        }
    } catch (const std::exception &e) {
        if (guard.alive())
            showSnack(QStringLiteral("Ошибка при экспорте: ") + errorText(e), true);
    }
    if (guard.alive())
        setBusy(false);
}

QCoro::Task<void> RecoveryMethodsScreenView::setupCloudSync()
{
    // The phrase isn't asked for: this action encrypts the stored key, so it also works for a key
    // that no phrase restores.
    if (!m_methodsShown || !shown() || m_busy)
        co_return;
    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("cloudSyncDialog"));
    QVBoxLayout *column = dialogColumn(dialog, QStringLiteral("Облачная синхронизация"),
        QStringLiteral(
            "Придумайте пароль для шифрования вашего приватного ключа. С его помощью вы сможете войти "
            "со второго устройства (например, ПК) и продолжить общение:"),
        text(QStringLiteral("cloud_guard_note")));
    QLineEdit *password = secretField(
        dialog, column, QStringLiteral("Пароль синхронизации"), QStringLiteral("passwordField"));
    QLineEdit *repeat
        = secretField(dialog, column, QStringLiteral("Подтвердите пароль"), QStringLiteral("confirmField"));
    QHBoxLayout *buttons = dialogButtonRow(column);
    MaterialButton *cancel = dialogButton(buttons, QStringLiteral("Отмена"), QStringLiteral("cancelButton"),
        MaterialButton::Style::text, dialog);
    MaterialButton *enable = dialogButton(buttons, QStringLiteral("Включить"), QStringLiteral("enableButton"),
        MaterialButton::Style::filled, dialog);
    const LifeGuard guard(this);
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, [dialog] { closeDialog(dialog); });
    QObject::connect(enable, &QAbstractButton::clicked, dialog, [this, guard, dialog, password, repeat] {
        // Checked while the dialog is still up, so a mistake leaves it open with both fields as
        // typed. The fields are compared untrimmed while the result is trimmed: " abc" typed twice
        // gives "abc", but " abc" and "abc" don't match.
        if (password->text().trimmed().isEmpty() || password->text() != repeat->text()) {
            if (guard.alive())
                showSnack(QStringLiteral("Пароли пусты или не совпадают"), true);
            return;
        }
        closeDialog(dialog, password->text().trimmed());
    });

    const QVariant answer = co_await Navigator::of(m_screen)->showDialog(dialog);
    if (!guard.alive() || !answer.isValid())
        co_return;
    AppContext *context = &m_context;
    const QString secret = answer.toString();
    setBusy(true);
    try {
        const std::optional<QString> keyText
            = co_await context->secureStore().read(QLatin1String(E2eeManager::kPrivateKeyEntry));
        if (!keyText)
            throw std::runtime_error("Приватный ключ отсутствует на устройстве");
        const QString blob = KeyRecoveryService::encryptForCloud(*keyText, secret);
        co_await context->api().setEncryptedKeys(blob);
        if (guard.alive())
            showSnack(QStringLiteral("Ключи шифрования успешно сохранены на сервере!"), false);
    } catch (const std::exception &e) {
        if (guard.alive())
            showSnack(QStringLiteral("Ошибка настройки облака: ") + errorText(e), true);
    }
    if (guard.alive())
        setBusy(false);
}

QCoro::Task<void> RecoveryMethodsScreenView::shareKeyByQr()
{
    if (!shown())
        co_return;
    const LifeGuard guard(this);
    // Stays empty both when the store has no key and when reading it throws, so the one test below
    // ends the action in either case, before a scanner opens.
    std::optional<QString> keyText;
    try {
        keyText = co_await m_context.secureStore().read(QLatin1String(E2eeManager::kPrivateKeyEntry));
    } catch (const std::exception &e) {
        qCWarning(lcSecurity).noquote()
            << "RecoveryMethodsScreen: the key store did not answer:" << errorText(e);
    }
    if (!guard.alive() || !shown())
        co_return;
    if (!keyText || keyText->isEmpty()) {
        showSnack(QStringLiteral("Приватный ключ отсутствует на устройстве. Сначала создайте его."), true);
        co_return;
    }
    // The prefix makes the camera pass over other codes. A picked image isn't filtered by it,
    // which is why onLinkCodeScanned() looks at the prefix again.
    auto *scanner = new QrScannerScreen(m_context, QLatin1String(kLinkCodePrefix));
    m_scanner = scanner;
    QObject::connect(scanner, &QrScannerScreen::detected, this, [this](const QStringList &codes) {
        detach(onLinkCodeScanned(codes), QStringLiteral("RecoveryMethodsScreen: link code"));
    });
    Navigator::of(m_screen)->push(scanner);
}

QCoro::Task<void> RecoveryMethodsScreenView::onLinkCodeScanned(QStringList codes)
{
    // One code, one transfer: what the camera keeps seeing meanwhile is dropped.
    if (m_handlingCode)
        co_return;
    QString sessionId;
    for (const QString &code : codes) {
        if (code.startsWith(QLatin1String(kLinkCodePrefix))) {
            // std::size() counts the closing zero of the literal, hence the − 1: for a prefix of 5
            // characters it gives 6, and mid(5) starts right after the prefix.
            sessionId = code.mid(int(std::size(kLinkCodePrefix)) - 1);
            break;
        }
    }
    if (sessionId.isEmpty())
        co_return;
    // Set before the wait, since another detected() can arrive as soon as this coroutine suspends.
    // transferKey() handles its std::exception errors itself, so the flag is cleared after a
    // failed transfer too.
    m_handlingCode = true;
    const LifeGuard guard(this);
    co_await transferKey(sessionId);
    if (!guard.alive())
        co_return;
    m_handlingCode = false;
    // A failed transfer leaves the scanner open: its camera looks again.
    if (auto *scanner = qobject_cast<QrScannerScreen *>(m_scanner.data()))
        scanner->resumeScanning();
}

// Fetches the new device's public key, has the user compare its fingerprint, then seals the
// private key for it and sends it. The progress dialog is closed for the comparison and made anew
// for the sending. `sessionId` is taken by value, because the coroutine needs it again after
// several waits.
QCoro::Task<void> RecoveryMethodsScreenView::transferKey(QString sessionId)
{
    const LifeGuard guard(this);
    AppContext *context = &m_context;
    // Held weakly, because the navigator can go during any of the waits below; the pointer then
    // turns null and the transfer stops at the next test.
    QPointer<Navigator> navigator = shown() ? Navigator::of(m_screen) : nullptr;
    if (!navigator)
        co_return;
    QPointer<QWidget> progress = progressDialog(QStringLiteral("Получение ключа нового устройства..."));
    detach(keepDialog(navigator, progress), QStringLiteral("RecoveryMethodsScreen: progress"));
    try {
        const std::optional<QJsonObject> session = co_await context->api().getSyncSession(sessionId);
        // A missing field isn't a string either, so this one test covers no session, no key and a
        // key of another type.
        if (!session || !session->value(QLatin1String("public_key")).isString())
            throw std::runtime_error("Не удалось получить открытый ключ получателя");
        // These bytes are used twice, for the fingerprint the user compares and for sealing. They
        // must not be fetched again in between, or the comparison would say nothing about the key
        // that is really used.
        const QByteArray recipientKey
            = QByteArray::fromBase64(session->value(QLatin1String("public_key")).toString().toLatin1());
        if (!guard.alive() || !navigator)
            co_return;
        if (progress)
            navigator->closeOverlay(progress);

        auto *confirm = new QWidget;
        confirm->setObjectName(QStringLiteral("linkConfirmDialog"));
        QVBoxLayout *column = dialogColumn(confirm, QStringLiteral("Подтвердите устройство"),
            QStringLiteral(
                "Сравните этот код с кодом на экране нового устройства. Передавайте ключи, только если они "
                "совпадают:"),
            QString());
        auto *fingerprint = new QLabel(keyFingerprint(recipientKey), confirm);
        fingerprint->setObjectName(QStringLiteral("fingerprint"));
        fingerprint->setFont(monospaceFont(18));
        fingerprint->setAlignment(Qt::AlignHCenter);
        column->addWidget(fingerprint);
        QHBoxLayout *buttons = dialogButtonRow(column);
        MaterialButton *cancel = dialogButton(buttons, QStringLiteral("Отмена"),
            QStringLiteral("cancelButton"), MaterialButton::Style::text, confirm);
        MaterialButton *matches = dialogButton(buttons, QStringLiteral("Коды совпадают"),
            QStringLiteral("confirmButton"), MaterialButton::Style::filled, confirm);
        QObject::connect(
            cancel, &QAbstractButton::clicked, confirm, [confirm] { closeDialog(confirm, false); });
        QObject::connect(
            matches, &QAbstractButton::clicked, confirm, [confirm] { closeDialog(confirm, true); });
        const QVariant confirmed = co_await navigator->showDialog(confirm, false);
        if (!guard.alive() || !navigator)
            co_return;
        // An invalid QVariant turns into false, so a dialog closed without an answer counts as a
        // refusal. A refusal also takes the scanner page away, unlike an error, which leaves it
        // open.
        if (!confirmed.toBool()) {
            if (m_scanner)
                navigator->removePage(m_scanner);
            co_return;
        }

        progress = progressDialog(QStringLiteral("Передача ключей..."));
        detach(keepDialog(navigator, progress), QStringLiteral("RecoveryMethodsScreen: progress"));
        // Read anew and not handed over from shareKeyByQr(), because the key may have been removed
        // while the user was scanning and comparing.
        const std::optional<QString> keyText
            = co_await context->secureStore().read(QLatin1String(E2eeManager::kPrivateKeyEntry));
        if (!keyText)
            throw std::runtime_error("Приватный ключ отсутствует на устройстве");
        // A new pair for each transfer. Its public half is sent along with the sealed key, for the
        // receiver to open it with.
        const X25519KeyPair ephemeral = E2eeManager::newKeyPair();
        const KeyTransferPayload payload = E2eeManager::sealKeyTransfer(*keyText, ephemeral, recipientKey);
        co_await context->api().sendSyncKey(sessionId, payload.encryptedKey, payload.ephemeralPublicKey);
        if (!guard.alive() || !navigator || !shown())
            co_return;
        if (progress)
            navigator->closeOverlay(progress);
        if (m_scanner)
            navigator->removePage(m_scanner);
        showSnack(QStringLiteral("Ключи шифрования успешно переданы на новое устройство!"), false);
    } catch (const std::exception &e) {
        qCWarning(lcSecurity).noquote()
            << "RecoveryMethodsScreen: Ошибка при передаче ключей:" << errorText(e);
        if (!guard.alive() || !navigator)
            co_return;
        // Closes whichever of the two progress dialogs is still up; the pointer is null if that
        // one has been deleted already. The user gets one general text, while the cause goes to
        // the log.
        if (progress)
            navigator->closeOverlay(progress);
        showSnack(QStringLiteral("Ошибка передачи. Проверьте соединение."), true);
    }
}
