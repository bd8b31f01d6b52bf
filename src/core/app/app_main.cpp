#include "core/app/app_main.h"

#include "core/app/app_context.h"
#include "core/app/app_lock_state.h"
#include "core/app/app_settings_provider.h"
#include "core/app/core_routes.h"
#include "core/app/dead_man_switch_service.h"
#include "core/app/first_frame.h"
#include "core/app/push_message_handler.h"
#include "core/app/screen_registry.h"
#include "core/app/startup_error.h"
#include "core/async/clock.h"
#include "core/core_log.h"
#include "core/net/api_client.h"
#include "core/session/session.h"
#include "core/store/box_files_aside.h"
#include "core/store/message_store_service.h"
#include "db/qelt.h"
#include "platform/preferences.h"
#include "platform/private_files.h"
#include "platform/push_messaging.h"
#include "platform/secure_store.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

const QString kBoxKey = QStringLiteral("qelt_key");
constexpr std::size_t kBoxKeySize = 32;

QHash<QString, QString> loadEnvironment(const QString &asset)
{
    QFile file(asset);
    if (!file.open(QIODevice::ReadOnly)) {
        throw StartupError(StartupError::Reason::environmentAsset,
            QStringLiteral("Не удалось прочитать файл настроек приложения (.env). "
                           "Установите Velmora заново."),
            "the environment asset cannot be read: " + file.errorString().toStdString());
    }
    QHash<QString, QString> values;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype equals = line.indexOf(u'=');
        if (line.isEmpty() || line.startsWith(u'#') || equals <= 0)
            continue;
        QString value = line.mid(equals + 1).trimmed();
        if (value.size() >= 2 && (value.startsWith(u'"') || value.startsWith(u'\''))
            && value.endsWith(value.front()))
            value = value.mid(1, value.size() - 2);
        values.insert(line.left(equals).trimmed(), value);
    }
    return values;
}

std::filesystem::path toPath(const QString &folder)
{
    return std::filesystem::path(QFile::encodeName(folder).toStdString());
}

QCoro::Task<QString> readOrCreateBoxKey(SecureStore *store)
{
    std::optional<QString> stored;
    try {
        stored = co_await store->read(kBoxKey);
    } catch (const std::exception &e) {
        // Unreachable is not absent: a new key now would orphan the box.
        throw StartupError(StartupError::Reason::keyStoreUnreachable,
            QStringLiteral("Хранилище ключей системы недоступно, поэтому Velmora не может открыть "
                           "зашифрованную базу сообщений. Разблокируйте связку ключей (Secret Service) "
                           "и запустите Velmora снова."),
            std::string("the key store cannot be read: ") + e.what());
    }
    if (stored)
        co_return *stored;

    const std::vector<std::uint8_t> key = QeltEngine::generateKey();
    const QString text
        = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(key.data()), qsizetype(key.size()))
                                  .toBase64(QByteArray::Base64UrlEncoding));
    try {
        co_await store->write(kBoxKey, text);
    } catch (const std::exception &e) {
        throw StartupError(StartupError::Reason::keyNotSaved,
            QStringLiteral("Не удалось сохранить ключ базы сообщений в хранилище ключей системы. "
                           "Проверьте связку ключей (Secret Service) и запустите Velmora снова."),
            std::string("the new box key cannot be stored: ") + e.what());
    }
    qCInfo(lcCore, "appMain: a new box key was created");
    co_return text;
}

std::vector<std::uint8_t> decodeBoxKey(const QString &text)
{
    const auto decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    const bool latin = QString::fromLatin1(text.toLatin1()) == text;
    if (!latin || !decoded || std::size_t(decoded.decoded.size()) != kBoxKeySize) {
        // Overwriting it would lose every stored message for good; it stays
        // for the user (or support) to look at.
        throw StartupError(StartupError::Reason::storedKeyInvalid,
            QStringLiteral("Ключ базы сообщений в хранилище ключей системы повреждён. Velmora не "
                           "изменяет его, чтобы не потерять сообщения; обратитесь в поддержку."),
            "the stored box key is not base64url of 32 bytes");
    }
    return { decoded.decoded.begin(), decoded.decoded.end() };
}

StartupError boxLocked(const std::exception &e)
{
    return StartupError(StartupError::Reason::boxLocked,
        QStringLiteral("Velmora уже запущена: база сообщений открыта другой копией приложения. "
                       "Переключитесь на открытое окно Velmora."),
        std::string("the box is held by another copy: ") + e.what());
}

// Opens "messages". A box held by another copy is left alone; a box that
// fails for another reason is moved aside and made anew.
void openMessagesBox(QeltEngine &engine, const std::vector<std::uint8_t> &key, const QString &folder,
    const QDateTime &now, QStringList &notices)
{
    const QString name = QString::fromLatin1(MessageStoreService::kBoxName);
    try {
        engine.openBox(MessageStoreService::kBoxName, BoxCipher(key));
        return;
    } catch (const BoxLockedError &e) {
        throw boxLocked(e);
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "appMain: the box could not be opened, moving its files aside:"
                                    << e.what();
    }

    QStringList moved;
    try {
        moved = BoxFilesAside::setAside(folder, name, now);
        engine.openBox(MessageStoreService::kBoxName, BoxCipher(key));
    } catch (const BoxLockedError &e) {
        throw boxLocked(e);
    } catch (const std::exception &e) {
        throw StartupError(StartupError::Reason::boxUnavailable,
            QStringLiteral("Не удалось открыть базу сообщений в папке «%1». Проверьте, что папка "
                           "доступна для записи, и запустите Velmora снова.")
                .arg(QDir::toNativeSeparators(folder)),
            std::string("the box cannot be opened: ") + e.what());
    }
    QStringList names;
    for (const QString &path : moved)
        names.append(QDir::toNativeSeparators(path));
    notices.append(
        QStringLiteral("Локальную базу сообщений не удалось открыть. Её файлы сохранены рядом (%1), "
                       "создана новая база; переписка снова загрузится с сервера.")
            .arg(names.join(QStringLiteral(", "))));
}

FirstScreen chooseFirstScreen(const Preferences &preferences)
{
    const Session session = Session::read(preferences);
    const bool appLocked = preferences.getBool(QStringLiteral("is_app_locked")).value_or(false);
    const bool banned = preferences.getBool(QStringLiteral("is_hard_banned")).value_or(false);

    if (banned) {
        StatusScreenArguments status;
        status.type = StatusType::banned;
        status.reason = preferences.getString(QStringLiteral("ban_reason"));
        status.until = preferences.getString(QStringLiteral("ban_until"));
        return { QString(StatusRoute::name), status, false };
    }
    if (!session.signedIn())
        return { QString(LoginRoute::name), std::nullopt, false };
    return { QString(UsersListRoute::name), std::nullopt, appLocked };
}

} // namespace

QString StartupOptions::boxFolder() const
{
    if (!documentsFolder.isEmpty())
        return documentsFolder;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/Documents");
    return folder;
}

QCoro::Task<StartupResult> appMain(AppContext *context, StartupOptions options)
{
    StartupResult result;
    result.environment = loadEnvironment(options.environmentAsset);

    const QString folder = options.boxFolder();
    QeltEngine &engine = context->qelt();
    engine.init(toPath(folder));

    const QString keyText = co_await readOrCreateBoxKey(&context->secureStore());
    const std::vector<std::uint8_t> key = decodeBoxKey(keyText);
    PrivateFiles::tightenBoxFiles(folder, QString::fromLatin1(MessageStoreService::kBoxName));
    openMessagesBox(engine, key, folder, context->clock().now(), result.notices);
    // The open leaves each value to be built at its first read, and nothing
    // builds them ahead: the store's filters read a record's fields as the
    // box keeps them, so a chat builds only its own messages, and the start
    // does not hold every record twice (plaintext and value) at its peak.

    Preferences &preferences = context->preferences();
    const qint64 months = preferences.getInt(QStringLiteral("self_destruct_months")).value_or(0);
    DeadManSwitchService &deadManSwitchService = deadManSwitch(*context);
    if (months <= 0) {
        // The write waits for the disk: it comes after the first frame.
        context->firstFrame().after(context, [context] {
            try {
                deadManSwitch(*context).recordActivity();
            } catch (const std::exception &e) {
                qCWarning(lcCore).noquote() << "appMain: the last activity could not be stored:" << e.what();
            }
        });
    } else if (co_await deadManSwitchService.checkAndWipe(int(qMin<qint64>(months, 1000000)))) {
        result.wiped = true;
        qCWarning(lcCore, "appMain: Wipe executed via Dead Man's Switch on boot.");
        // The message store and sign-out rely on the box being open: a new
        // key and a fresh, empty box, so that a user who signs in again at
        // once keeps what is written (the offline queue's copies above all).
        const QString freshKey = co_await readOrCreateBoxKey(&context->secureStore());
        openMessagesBox(engine, decodeBoxKey(freshKey), folder, context->clock().now(), result.notices);
        // The context read the settings before the wipe: they are the defaults now.
        co_await context->appSettings().load();
    }

    const std::optional<qint64> myId = Session::read(preferences).myId;
    const bool banned = preferences.getBool(QStringLiteral("is_hard_banned")).value_or(false);

    PushMessaging &push = context->pushMessaging();
    try {
        co_await push.initialize();
        if (!banned)
            push.setBackgroundHandler(firebaseMessagingBackgroundHandler);
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "appMain: Firebase init error:" << e.what();
    }

    if (myId && !banned) {
        try {
            if (const std::optional<QString> token = co_await push.token())
                co_await context->api().updatePushToken(*token);
        } catch (const std::exception &) {
            // No network or no token service: the next start tries again.
        }
    }

    result.firstScreen = chooseFirstScreen(preferences);
    // Held from now on: a link given at start must not open before the unlock.
    if (result.firstScreen.appLocked)
        context->service<AppLockState>().lock();
    co_return result;
}
