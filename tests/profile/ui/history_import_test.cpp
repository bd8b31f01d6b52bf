// Importing a history backup through the data management page: what a file
// from elsewhere can make this client send, and how a large file is read
// while the window keeps painting.
#include "core/session/session.h"
#include "core/store/chat_message.h"
#include "core/store/offline_queue_service.h"
#include "profile/ui/data_management_fixture.h"
#include "security/envelope_prefixes.h"
#include "security/history_backup_reader.h"
#include "server/test_messages.h"
#include "support/log_capture.h"
#include "support/test_client.h"

#include <QDateTime>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <iostream>

namespace {

// A line of /proc/self/status, in KiB.
qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(
        QStringLiteral("^%1:\\s+(\\d+) kB$").arg(QLatin1String(field)), QRegularExpression::MultilineOption);
    return line.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
}

// How far the process's resident memory rises above where it stands now.
class PeakMemory
{
public:
    PeakMemory()
        : m_startKb(statusKb("VmRSS"))
    {
        // "5" resets the high-water mark to the present size.
        QFile refs(QStringLiteral("/proc/self/clear_refs"));
        m_reset = refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
    }
    bool measurable() const { return m_reset && m_startKb > 0; }
    qint64 growthMiB() const { return (statusKb("VmHWM") - m_startKb) / 1024; }

private:
    qint64 m_startKb;
    bool m_reset = false;
};

// The window painted all along: its thread never did more than a few tenths
// of a second of work between two frames (an import done in one go costs it
// seconds). Wall time between frames is only printed: on a loaded machine the
// thread waits for a core, which says nothing of the import; the figures the
// import aims at are the history backup benchmark's.
void expectPainting(const FrameMeter &frames)
{
    EXPECT_GT(frames.frames(), 10);
    EXPECT_LT(frames.longestBusyMs(), 400);
}

// A signed-in client of the test server behind the page: its key pair is
// published, and its offline queue seals as the chat does.
class HistoryImportTest : public DataManagementScreenTest
{
protected:
    void SetUp() override
    {
        server.start();
        me = server.createUser(QStringLiteral("anna"));
        DataManagementScreenTest::SetUp();
        Session { me.id, std::nullopt, std::nullopt }.write(*prefs);
        secure->put(Session::kTokenKey, me.token);
        installSecurityServices(*context);
        myKey = runTask(e2eeManager(*context).generateAndStoreKeyPair());
        runTask(context->api().setPublicKey(QString::fromLatin1(myKey.toBase64())));
    }

    QUrl serverOrigin() const override { return server.origin(); }

    TestServer server;
    TestServer::CreatedUser me;
    QByteArray myKey;
};

TEST_F(HistoryImportTest, AnImportedCopyNeverSendsALocalFileAndGoesOnlyAsSealedTextToItsOwnChat)
{
    TestClient bob(server, QStringLiteral("bob"));
    TestClient mallory(server, QStringLiteral("mallory"));
    const QByteArray secret
        = "a file of this device " + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    const QString secretPath = writeFile(QStringLiteral("secret.txt"), secret);
    const qint64 t0 = QDateTime::currentMSecsSinceEpoch() - 60000;
    // A copy as the chat keeps one whose post failed, naming its receiver.
    const auto copy = [&](qint64 made, qint64 receiver, QJsonObject fields) {
        fields.insert(QStringLiteral("id"), -made);
        fields.insert(QStringLiteral("sender_id"), me.id);
        fields.insert(QStringLiteral("receiver_id"), receiver);
        fields.insert(QStringLiteral("status"), QStringLiteral("error"));
        fields.insert(QLatin1String(ChatMessage::kOwnCopyKey), true);
        return fields;
    };
    const auto fileFor = [&](qint64 made, const QString &address) {
        return copy(made, mallory.id(),
            { { QStringLiteral("text"), QStringLiteral("📎 Файл") },
                { QStringLiteral("message_type"), QStringLiteral("file") },
                { QStringLiteral("file_url"), address } });
    };
    const QJsonObject forBob = copy(t0 + 3, bob.id(),
        { { QStringLiteral("text"), QStringLiteral("привет, Боб") },
            { QLatin1String(ChatMessage::kPostedBodyKey),
                QJsonObject { { QStringLiteral("receiver_id"), mallory.id() },
                    { QStringLiteral("message_text"), QStringLiteral("привет, Боб") } } },
            { QLatin1String(ChatMessage::kPostedAfterKey), 0 } });
    const QJsonArray records { fileFor(t0, QStringLiteral("file:///etc/hostname")),
        fileFor(t0 + 1, QStringLiteral("file://") + secretPath), fileFor(t0 + 2, secretPath), forBob,
        QJsonObject { { QStringLiteral("id"), 5 }, { QStringLiteral("sender_id"), bob.id() },
            { QStringLiteral("receiver_id"), me.id },
            { QStringLiteral("text"), QStringLiteral("старое") } } };
    dialogs->answer(writeFile(QStringLiteral("crafted.qbackup"),
        HistoryBackupService::exportBackup(records, QStringLiteral("пароль")).toUtf8()));

    DataManagementScreen *screen = open();
    LogCapture log;
    tile(screen, "importHistoryTile");
    enterPassword(QStringLiteral("пароль"));
    chooseMode("mergeButton");
    ASSERT_TRUE(waitFor([&] { return snack() == QString("Успешно импортировано сообщений: 5"); }))
        << snack().toStdString();

    // The copies whose files lay on the device that wrote the file stay
    // failed, without their addresses, and are no longer queued.
    const QList<ChatMessage> queued = context->messageStore().pendingMessages();
    EXPECT_EQ(queued.size(), 1);
    for (const ChatMessage &copy : queued) {
        EXPECT_EQ(copy.id(), -(t0 + 3));
        EXPECT_FALSE(copy.json().contains(QLatin1String(ChatMessage::kPostedBodyKey)));
    }
    for (qint64 made : { t0, t0 + 1, t0 + 2 }) {
        const std::optional<ChatMessage> kept
            = ChatMessage::fromBoxRecord(box().get(ChatMessage::boxKey(-made)));
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->status(), QStringLiteral("error"));
        EXPECT_TRUE(kept->fileUrl().isEmpty());
    }
    EXPECT_TRUE(log.contains(QStringLiteral("has its file on the device that made it")));
    for (const QString &line : log.lines()) {
        EXPECT_FALSE(line.contains(QStringLiteral("hostname"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("secret.txt"))) << line.toStdString();
    }

    // The next connect runs the queue: the text alone goes, sealed for the
    // receiver of its own chat; nothing is uploaded, no byte of a file leaves.
    server.clearRequests();
    OfflineQueueService &queue = context->offlineQueue();
    QSignalSpy runs(&queue, &OfflineQueueService::runFinished);
    context->startSocket();
    ASSERT_TRUE(waitFor([&] { return !runs.isEmpty() && !queue.isRunning(); }, 20000));
    QFile hostnameFile(QStringLiteral("/etc/hostname"));
    const QByteArray hostname
        = hostnameFile.open(QIODevice::ReadOnly) ? hostnameFile.readAll().trimmed() : "";
    ASSERT_FALSE(server.requests().isEmpty());
    for (const TestServer::RecordedRequest &request : server.requests()) {
        EXPECT_FALSE(request.path.startsWith(QStringLiteral("/upload"))) << request.path.toStdString();
        EXPECT_FALSE(request.body.contains(secret)) << request.path.toStdString();
        if (hostname.size() >= 6) {
            EXPECT_FALSE(request.body.contains(hostname)) << request.path.toStdString();
        }
    }
    const QList<QJsonObject> posted = TestMessages::of(server).all();
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.first().value(QLatin1String("receiver_id")).toInteger(), bob.id());
    const QString onWire = posted.first().value(QLatin1String("text")).toString();
    EXPECT_TRUE(onWire.startsWith(kPeerEnvelopeV1Prefix)) << onWire.toStdString();
    EXPECT_EQ(runTask(bob.e2ee().decryptFromPeer(onWire, myKey)), QStringLiteral("привет, Боб"));
    EXPECT_TRUE(context->messageStore().pendingMessages().isEmpty());
}

TEST_F(DataManagementScreenTest, AFileLargerThanTheBoxCouldHoldIsRefusedBeforeItIsRead)
{
    storeTwo();
    const QJsonArray before = contents();
    // Sparse: it takes no room on the disk, and a read of it would take 1 GiB.
    const QString path = files.filePath(QStringLiteral("huge.qbackup"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(HistoryBackupReader::kMaxFileSize + 1));
    }
    DataManagementScreen *screen = open();
    dialogs->answer(path);
    const PeakMemory memory;
    tile(screen, "importHistoryTile");
    ASSERT_TRUE(waitFor([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), QString("Файл слишком велик для резервной копии истории: больше 1.00 GB."));
    EXPECT_EQ(dialog<BackupPasswordDialog>(), nullptr);
    EXPECT_FALSE(screen->view()->loading());
    EXPECT_EQ(contents(), before);
    if (memory.measurable()) {
        EXPECT_LT(memory.growthMiB(), 64);
    }
}

// The file of the first hostile probe: 256 MiB in the backup's format whose
// tag does not match. It is read, decoded and refused with the file held
// once, and the window paints throughout.
TEST_F(DataManagementScreenTest, ALargeFileIsReadOffTheWindowsThreadWithTheFileHeldOnce)
{
    constexpr qint64 kFileSize = qint64(256) << 20;
    const QString path = files.filePath(QStringLiteral("large.qbackup"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray head = R"({"v":"1.0","algo":"Argon2id + ChaCha20-Poly1305","salt":")"
            + QByteArray(16, 's').toBase64() + R"(","nonce":")" + QByteArray(12, 'n').toBase64()
            + R"(","mac":")" + QByteArray(16, 'm').toBase64() + R"(","ciphertext":")";
        const QByteArray tail = R"("})";
        qint64 body = kFileSize - head.size() - tail.size();
        body -= body % 4;
        ASSERT_EQ(file.write(head), head.size());
        const QByteArray piece(4 << 20, 'A');
        for (qint64 left = body; left > 0; left -= piece.size())
            ASSERT_EQ(file.write(piece.constData(), std::min<qint64>(left, piece.size())),
                std::min<qint64>(left, piece.size()));
        ASSERT_EQ(file.write(tail), tail.size());
    }
    DataManagementScreen *screen = open();
    dialogs->answer(path);
    FrameMeter frames;
    meter = &frames;
    const PeakMemory memory;
    LogCapture log;
    tile(screen, "importHistoryTile");
    enterPassword(QStringLiteral("секрет"), 120000);
    ASSERT_TRUE(waitFor([&] { return !snack().isEmpty(); }, 120000));
    meter = nullptr;
    EXPECT_EQ(snack(), QString("Ошибка импорта: неверный пароль или поврежденный архив"));
    EXPECT_TRUE(log.contains(QStringLiteral("the password is wrong or the file was changed")));
    EXPECT_FALSE(screen->view()->loading());
    expectPainting(frames);
    std::cout << "256 MiB file: longest time without a frame " << frames.longestGapMs() << " ms ("
              << frames.longestBusyMs() << " ms of work) over " << frames.frames() << " frames";
    if (memory.measurable()) {
        std::cout << ", resident memory grew by at most " << memory.growthMiB() << " MiB";
        EXPECT_LT(memory.growthMiB(), 2 * (kFileSize >> 20));
    }
    std::cout << std::endl;
}

// A real import of many records: checked off the window's thread, written
// here a slice at a time, with the progress on the screen.
TEST_F(DataManagementScreenTest, ALargeHistoryIsRestoredWhileTheWindowPaints)
{
    constexpr int kRecords = 20000;
    std::vector<std::pair<Key, Value>> made;
    for (int i = 1; i <= kRecords; ++i) {
        const ChatMessage record(QJsonObject {
            { QStringLiteral("id"), i },
            { QStringLiteral("sender_id"), 1 + i % 2 },
            { QStringLiteral("receiver_id"), 2 - i % 2 },
            { QStringLiteral("text"),
                QStringLiteral("сообщение номер %1 из истории, чтобы было что читать").arg(i) },
            { QStringLiteral("time"), QStringLiteral("2025-01-02T03:04:05.000Z") },
            { QStringLiteral("message_type"), QStringLiteral("text") },
            { QStringLiteral("status"), QStringLiteral("sent") },
            { QStringLiteral("is_read"), 1 },
        });
        made.emplace_back(ChatMessage::boxKey(i), Value(record.toBoxRecord()));
    }
    box().putAll(std::move(made));
    const QJsonArray stored = contents();
    const QByteArray file
        = HistoryBackupService::exportText(HistoryBackupService::recordsText(box()), QStringLiteral("p"))
              .toUtf8();
    dialogs->answer(writeFile(QStringLiteral("history.qbackup"), file));
    box().clear();

    DataManagementScreen *screen = open();
    FrameMeter frames;
    meter = &frames;
    const PeakMemory memory;
    QStringList progress;
    QObject::connect(screen->view(), &DataManagementScreenView::progressChanged, screen, [&] {
        if (const QLabel *label = screen->findChild<QLabel *>(QStringLiteral("importProgress"));
            label && label->isVisible())
            progress.append(label->text());
    });
    tile(screen, "importHistoryTile");
    enterPassword(QStringLiteral("p"));
    chooseMode("clearButton", 120000);
    ASSERT_TRUE(waitFor([&] { return !snack().isEmpty(); }, 120000));
    meter = nullptr;
    EXPECT_EQ(snack(), QStringLiteral("Успешно импортировано сообщений: %1").arg(kRecords));
    EXPECT_EQ(contents(), stored);
    expectPainting(frames);
    EXPECT_TRUE(
        progress.filter(QRegularExpression(QStringLiteral("^Восстановление сообщений: \\d+ %$"))).size() > 0)
        << progress.join(QLatin1Char('|')).toStdString();
    std::cout << kRecords << " records (" << (file.size() >> 10) << " KiB): longest time without a frame "
              << frames.longestGapMs() << " ms (" << frames.longestBusyMs() << " ms of work)";
    if (memory.measurable())
        std::cout << ", resident memory grew by at most " << memory.growthMiB() << " MiB";
    std::cout << std::endl;
}

} // namespace
