/*
 * Gives the data management tests a page over an encrypted message box in a temporary folder, with
 * scripted answers in place of real file dialogs. A test stores messages, queues a file answer,
 * opens the page, presses a tile and then works through the dialogs, which the helpers find among
 * the navigator's overlays. The outcome is read from the snack bar and from the box itself. The
 * waits made through waitFor() can also be measured by a frame meter, which records how long the
 * window's thread went without painting.
 */
#pragma once

#include "core/app/app_context.h"
#include "core/store/message_store_service.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/widgets/form_text_field.h"
#include "db/qelt.h"
#include "platform/file_dialogs.h"
#include "profile/ui/backup_password_dialog.h"
#include "profile/ui/data_management_screen.h"
#include "profile/ui/data_management_screen_view.h"
#include "profile/ui/import_mode_dialog.h"
#include "security/history_backup_service.h"
#include "support/screen_fixture.h"
#include "support/temp_file.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>

// Text that is not valid JSON, or whose top level is not an object, gives an empty object rather
// than an error.
inline QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// A small window that asks for a frame every 10 ms on Qt's own timer. While
// it measures, it keeps the longest time between two of its frames, and the
// most work the window's thread did in such a time (its CPU time: on a busy
// machine the thread may wait for a core, which freezes nothing of ours).
class FrameMeter : public QWidget
{
public:
    FrameMeter()
    {
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        // Showing the meter must not take the keyboard focus from the window under test.
        setAttribute(Qt::WA_ShowWithoutActivating);
        resize(8, 8);
        // The timer only asks for a repaint. While the thread is blocked neither the tick nor the
        // paint is delivered, so the block shows up as a longer gap between frames.
        QObject::connect(&m_ticks, &QTimer::timeout, this, [this] { update(); });
        m_ticks.start(10);
        m_clock.start();
        show();
    }

    // Resets the starting marks but not the maxima, so several measured stretches add up to one
    // result and the time between them is left out. Stretches with longest gaps of 12 and 40 ms
    // leave 40.
    void begin()
    {
        m_measuring = true;
        m_last = m_clock.elapsed();
        m_lastBusy = threadCpuMs();
    }
    void end()
    {
        // Counts the time since the last frame too, so a freeze that lasts until the end of the
        // wait is not lost. It adds no frame to the count.
        note();
        m_measuring = false;
    }
    qint64 longestGapMs() const { return m_longest; }
    qint64 longestBusyMs() const { return m_longestBusy; }
    int frames() const { return m_frames; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), Qt::black);
        if (m_measuring) {
            note();
            ++m_frames;
        }
    }

private:
    // Gives the CPU time of the calling thread in whole milliseconds, so it must be called on the
    // thread being measured. For example, 2 s and 345678901 ns give 2000 + 345 = 2345.
    static qint64 threadCpuMs()
    {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    }
    // Compares both clocks with their last marks and then moves the marks. With the last mark at
    // 100 ms and now at 130, the gap is 30; if the thread's CPU time grew by 5 ms meanwhile, it
    // was mostly waiting.
    void note()
    {
        const qint64 now = m_clock.elapsed();
        const qint64 busy = threadCpuMs();
        m_longest = std::max(m_longest, now - m_last);
        m_longestBusy = std::max(m_longestBusy, busy - m_lastBusy);
        m_last = now;
        m_lastBusy = busy;
    }

    QTimer m_ticks;
    QElapsedTimer m_clock;
    bool m_measuring = false;
    qint64 m_last = 0;
    qint64 m_lastBusy = 0;
    qint64 m_longest = 0;
    qint64 m_longestBusy = 0;
    int m_frames = 0;
};

// The data management page over a box of its own, with the file dialogs
// scripted and helpers that press what a user presses.
class DataManagementScreenTest : public ScreenFixture
{
protected:
    // The box gets a fresh random key and a folder of its own, so no test sees another's messages.
    // init() names the folder and so comes before openBox().
    void SetUp() override
    {
        ScreenFixture::SetUp();
        context->qelt().init(boxFolder.path().toStdString());
        context->qelt().openBox(MessageStoreService::kBoxName, BoxCipher(QeltEngine::generateKey()));
        // The page sees only the general file dialog interface. The cast reaches the scripted one
        // behind it, where tests queue answers and read the requests.
        dialogs = dynamic_cast<ScriptedFileDialogs *>(&context->fileDialogs());
        ASSERT_TRUE(dialogs);
    }

    // Dereferences the pointer unchecked, so it relies on SetUp() having opened the box.
    EagerBox &box() { return *context->qelt().box(MessageStoreService::kBoxName); }
    QJsonArray contents() { return HistoryBackupService::readBox(box()); }

    // Stores one ordinary message and one own copy with a negative id and an error status. The
    // tests expect the second to count as the single pending message.
    void storeTwo()
    {
        context->messageStore().save(
            ChatMessage(parse(R"({"id":7,"sender_id":1,"receiver_id":2,"text":"привет"})")));
        context->messageStore().saveOwnCopy(ChatMessage(
            parse(R"({"id":-3,"sender_id":1,"receiver_id":2,"text":"pending","status":"error"})")));
    }

    // Returns once the page has stopped loading, so its sizes can be read at once. After a timeout
    // the page is still returned, with the failure recorded.
    DataManagementScreen *open()
    {
        auto *screen = new DataManagementScreen(*context);
        navigator()->pushAndRemoveAll(screen, PageTransition::none());
        EXPECT_TRUE(QTest::qWaitFor([screen] { return !screen->view()->loading(); }, 5000));
        return screen;
    }

    template <typename T> T *dialog()
    {
        for (QWidget *content : navigator()->overlays()) {
            if (auto *d = qobject_cast<T *>(content))
                return d;
        }
        return nullptr;
    }
    // Waits for the condition; a frame meter, when set, measures the wait.
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = 5000)
    {
        // Only the wait itself is measured, so the work a test does between waits does not count
        // as a freeze.
        if (meter)
            meter->begin();
        const bool met = QTest::qWaitFor(condition, timeoutMs);
        if (meter)
            meter->end();
        return met;
    }
    QString snack() const
    {
        QWidget *bar = navigator()->currentSnackBar();
        return bar ? bar->accessibleName() : QString();
    }
    // Does not wait for the widget to show; the caller has to.
    void click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton); }
    void tile(QWidget *screen, const char *name)
    {
        QWidget *t = screen->findChild<QWidget *>(QLatin1String(name));
        ASSERT_TRUE(t) << name;
        click(t);
    }
    // Types into the password dialog once it shows, then presses its action.
    void enterPassword(const QString &password, int timeoutMs = 5000)
    {
        // The password is added to what the field holds, so a dialog used earlier in the test
        // should still be empty.
        ASSERT_TRUE(waitFor([&] { return dialog<BackupPasswordDialog>() != nullptr; }, timeoutMs));
        BackupPasswordDialog *d = dialog<BackupPasswordDialog>();
        for (const QChar ch : password)
            QTest::sendKeyEvent(
                QTest::Click, d->passwordField()->editor(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
        click(d->findChild<QWidget *>(QStringLiteral("actionButton")));
    }
    // The button is given by its object name: "mergeButton", "clearButton" or "cancelButton".
    void chooseMode(const char *button, int timeoutMs = 5000)
    {
        ASSERT_TRUE(waitFor([&] { return dialog<ImportModeDialog>() != nullptr; }, timeoutMs));
        click(dialog<ImportModeDialog>()->findChild<QWidget *>(QLatin1String(button)));
    }
    QString writeFile(const QString &name, const QByteArray &bytes) { return writeTempFile(files, name, bytes); }

    // Backups go to the other folder, apart from the box's own files. Both are deleted with the
    // fixture.
    QTemporaryDir boxFolder;
    QTemporaryDir files;
    ScriptedFileDialogs *dialogs = nullptr;
    // Not owned, and null unless a test sets it; waitFor() then just waits.
    FrameMeter *meter = nullptr;
};
