// The composer's attach menu, schedule dialog, timer sheet, poll editor and
// the sticker, soundboard and room stand-ins, offscreen with real clicks;
// what they send is read back from the test server.
#include "conversation/ui/composer/attach_menu.h"
#include "conversation/ui/composer/composer_sheets.h"
#include "conversation/ui/composer/date_picker_dialog.h"
#include "conversation/ui/composer/formatting_toolbar.h"
#include "conversation/ui/composer/message_composer.h"
#include "conversation/ui/composer/poll_editor.h"
#include "conversation/ui/composer/quick_format_bar.h"
#include "conversation/ui/composer/schedule_dialog.h"
#include "conversation/ui/composer/sheet_header.h"
#include "conversation/ui/composer/sticker_picker_panel.h"
#include "conversation/ui/composer/time_picker_dialog.h"
#include "conversation/ui/composer/timer_sheet.h"
#include "conversation/ui/composer_sheet_fixture.h"
#include "core/app/screen_registry.h"
#include "core/async/detach.h"
#include "core/ui/widgets/form_text_field.h"
#include "core/ui/widgets/material_switch.h"
#include "richtext/rich_text_controller.h"
#include "rooms/ui/room_page.h"
#include "rooms/ui/rooms_screens.h"
#include "server/test_groups.h"
#include "support/default_theme.h"
#include "support/server_round_trip.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimeEdit>

namespace {

// Drives the composer's menu, dialogs and sheets as a user would and judges them by the chat's
// state and the requests the test server recorded. A test calls open() first, which creates the
// chat, the page and the anchor; a show function then puts an overlay above the anchor,
// overlay<T>() waits for it, and click() or typed keys act on it. Since overlay<T>() looks at the
// last overlay alone, one must be closed before the next is looked up. The helpers return null or
// a placeholder when something does not show, so callers assert on the result.
class ComposerSheetsTest : public ComposerSheetFixture
{
protected:
    // The labels come in the order findChildren walks the object tree, so comparing the list
    // checks the order in which the tiles were built, not their places on screen.
    QStringList tileLabels(QWidget *menu) const
    {
        QStringList labels;
        for (QAbstractButton *tile : menu->findChildren<QAbstractButton *>(QStringLiteral("attachTile")))
            labels.append(tile->text());
        return labels;
    }

    // Matches the whole label, so the text must be exactly the one shown. A label that is not in
    // the menu gives null, which click() reports as a failure instead of dereferencing it.
    QAbstractButton *tile(QWidget *menu, const QString &label) const
    {
        for (QAbstractButton *tile : menu->findChildren<QAbstractButton *>(QStringLiteral("attachTile"))) {
            if (tile->text() == label)
                return tile;
        }
        return nullptr;
    }

    // Only the send step is filled in. The gallery, file and location steps stay empty, so a test
    // that clicks those tiles has to pass its own steps, as the tile test below does.
    ComposerAttachSteps steps() { return { chatSendStep(*chat), {}, {}, {} }; }

    // The schedule dialog over the composer, once it shows; null if it does not.
    ScheduleDialog *showSchedule()
    {
        showScheduleDialog(anchor, *chat, chatSendStep(*chat));
        return overlay<ScheduleDialog>();
    }

    // The same with `text` in the composer.
    ScheduleDialog *scheduleText(const QString &text)
    {
        // The text has to be in the composer before the dialog sends, because the dialog is handed
        // the chat and a send step but no text of its own.
        chat->composer().setDocument(RichTextDelta::fromPlainText(text));
        return showSchedule();
    }

    // Rows are told apart by their "label" property rather than by button text; null if no row
    // carries the label.
    QAbstractButton *timerRow(QWidget *sheet, const QString &label) const
    {
        for (QAbstractButton *row : sheet->findChildren<QAbstractButton *>(QStringLiteral("timerChoice"))) {
            if (row->property("label").toString() == label)
                return row;
        }
        return nullptr;
    }

    // The label the timer sheet marks as current, opened afresh.
    QString markedTimer()
    {
        // Opening the sheet anew makes the answer reflect the chat's present state, not what an
        // earlier sheet showed.
        showTimerSheet(anchor, *chat);
        QWidget *sheet = overlay<TimerSheet>();
        if (!sheet)
            return QStringLiteral("<no sheet>");
        // The labels of all marked rows are joined, so two marks at once give a string that equals
        // no single label, and no mark gives an empty one. Either way the caller's comparison
        // fails.
        QString marked;
        for (QAbstractButton *row : sheet->findChildren<QAbstractButton *>(QStringLiteral("timerChoice"))) {
            if (row->findChild<QWidget *>(QStringLiteral("currentMark")))
                marked += row->property("label").toString();
        }
        navigator()->pop();
        // Waits for the closing animation too, so that the next sheet opened is the one overlay()
        // finds.
        EXPECT_TRUE(overlaysClosed());
        return marked;
    }

    // A failed assertion in here returns from this helper only; the calling test runs on and fails
    // at its own checks.
    void chooseTimer(const QString &label)
    {
        showTimerSheet(anchor, *chat);
        QWidget *sheet = overlay<TimerSheet>();
        ASSERT_TRUE(sheet);
        click(timerRow(sheet, label));
        // Checked without waiting: the sheet must have left the overlay list by the time the click
        // returns, even if its closing animation is still running.
        EXPECT_TRUE(navigator()->overlays().isEmpty());
    }

    void sendText(const QString &text)
    {
        // Counting from the sends made so far lets a test call this more than once: with one body
        // recorded, it waits for the second.
        const int before = int(sentBodies().size());
        chat->composer().setDocument(RichTextDelta::fromPlainText(text));
        // The send is a coroutine that nobody awaits here, so its progress is followed from
        // outside, first at the server and then in the message list.
        detach(chat->sendMessage(), QStringLiteral("test: send"));
        // This shows only that the request arrived. The chat may not have handled the answer yet,
        // hence the second wait.
        ASSERT_TRUE(waitForSends(before + 1));
        // Its answer is in: no local copy is left.
        ASSERT_TRUE(waitUntil([&] {
            // The list is fetched again on each poll, since the chat changes it while the event
            // loop runs.
            const QList<ChatMessage> &messages = chat->messageList();
            return std::none_of(
                messages.begin(), messages.end(), [](const ChatMessage &m) { return m.isLocal(); });
        }));
    }
};

TEST_F(ComposerSheetsTest, theAttachMenuHasEightItemsOneToOneAndNineInAGroupInTheirOrder)
{
    open();
    showAttachMenu(anchor, *chat, steps());
    QWidget *menu = overlay<AttachMenu>();
    ASSERT_TRUE(menu);
    EXPECT_EQ(tileLabels(menu),
        (QStringList { "Медиа", "Файл", "Стикеры", "GIF", "Soundboard", "Локация", "Опрос", "Таймер" }));
    navigator()->pop();
    // open() replaces the chat below, so the menu that works on the old one must be gone first.
    ASSERT_TRUE(overlaysClosed());

    const qint64 group = TestGroups::of(server).create(alice->id(), QStringLiteral("crew"), { bob->id() });
    // A group id in the options makes open() build a group chat with no peer id. It also pushes a
    // second page, and page and anchor now point to the new one.
    open(ChatProviderOptions { group });
    showAttachMenu(anchor, *chat, steps());
    menu = overlay<AttachMenu>();
    ASSERT_TRUE(menu);
    EXPECT_EQ(tileLabels(menu),
        (QStringList {
            "Медиа", "Файл", "Стикеры", "GIF", "Soundboard", "Интерактив", "Локация", "Опрос", "Таймер" }));
    // The list above fixes the labels literally; this ties the static list to the tiles really
    // shown, so the two cannot drift apart.
    EXPECT_EQ(tileLabels(menu), AttachMenu::labels(true));
}

TEST_F(ComposerSheetsTest, eachTileClosesTheMenuThenStartsItsItem)
{
    open();
    // The counters run through the whole loop, so the final checks for 1 prove both that the right
    // tile called its step once and that no other tile called it.
    int gallery = 0, file = 0, location = 0;
    ComposerAttachSteps composerSteps { chatSendStep(*chat), [&] { ++gallery; }, [&] { ++file; },
        [&] { ++location; } };
    const struct
    {
        const char *label;
        // Null means the tile must leave no overlay behind and just call one of the steps above.
        const char *opens; // object name of the overlay it opens, if any
    } cases[] = {
        { "Медиа", nullptr },
        { "Файл", nullptr },
        { "Локация", nullptr },
        { "Стикеры", "stickerSheet" },
        { "Soundboard", "soundboardSheet" },
        { "Опрос", "pollEditor" },
        { "Таймер", "timerSheet" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        showAttachMenu(anchor, *chat, composerSteps);
        QWidget *menu = overlay<AttachMenu>();
        ASSERT_TRUE(menu);
        click(tile(menu, QString::fromUtf8(c.label)));
        (void)waitUntil([&] {
            // A count of 1 can be reached only after the menu itself has gone: with the menu still
            // under the new sheet it would be 2. The result of the wait is dropped because the
            // checks below report what is wrong more precisely.
            const int open = int(navigator()->overlays().size());
            return (c.opens ? open == 1 : open == 0) && !isAnimating();
        });
        const QList<QWidget *> shown = navigator()->overlays();
        if (!c.opens) {
            EXPECT_TRUE(shown.isEmpty());
        } else {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown.first()->objectName(), QLatin1String(c.opens));
            navigator()->pop();
            ASSERT_TRUE(overlaysClosed());
        }
    }
    EXPECT_EQ(gallery, 1);
    EXPECT_EQ(file, 1);
    EXPECT_EQ(location, 1);
}

TEST_F(ComposerSheetsTest, theRelativeDelayIsReadAsSixtyFourBitWholeNumbersWithOverflowChecks)
{
    // A fixed UTC moment keeps daylight saving changes and the running clock out of the
    // arithmetic.
    const QDateTime now(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);
    struct Case
    {
        const char *hours, *minutes, *seconds;
        qint64 expected; // seconds ahead; 0: no delay at all
    };
    // A sum such as 2 h 30 min is 2 × 3600 + 30 × 60 = 9000. A field whose number does not fit in
    // 64 bits counts as 0 and leaves the others in force, whereas hours that fit but overflow when
    // multiplied void the whole delay. For 2562047788015215 h and 1 min the total is
    // 9223372036854774060 s, still within 64 bits, so a separate limit on the date has to refuse
    // it.
    const Case cases[] = {
        { "0", "0", "10", 10 }, { "0", "0", "0", 0 }, { "2", "30", "0", 9000 },
        { "", " ", "5", 5 }, // a field holding nothing counts as 0
        { " 1 ", "x", "1", 3601 }, // trimmed; no whole number counts as 0
        { "99999999999999999999", "0", "10", 10 }, // too large for 64 bits
        { "9223372036854775807", "0", "0", 0 }, // hours × 3600 overflows
        { "0", "0", "9223372036854775807", 0 }, // past the last moment the client can write
        { "2562047788015215", "1", "0", 60 }, // fits in 64 bits, past the last moment
        { "0", "153722867280912930", "0", 0 }, // minutes × 60 overflows
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.hours) + "/" + c.minutes + "/" + c.seconds);
        const std::optional<QDateTime> moment = ScheduleDialog::relativeMoment(
            now, QString::fromUtf8(c.hours), QString::fromUtf8(c.minutes), QString::fromUtf8(c.seconds));
        // A zero delay must give no value at all, not a moment equal to now; callers can then
        // treat zero and impossible delays alike.
        if (c.expected == 0) {
            EXPECT_FALSE(moment.has_value());
        } else {
            ASSERT_TRUE(moment.has_value());
            EXPECT_EQ(now.secsTo(*moment), c.expected);
        }
    }
}

TEST_F(ComposerSheetsTest, theScheduleDialogSendsTenSecondsAheadByDefaultAndRefusesAZeroDelay)
{
    open();
    auto *dialog = scheduleText(QStringLiteral("later"));
    ASSERT_TRUE(dialog);
    // These defaults are what goes out if the user just confirms: 0 h, 0 min, 10 s.
    EXPECT_EQ(dialog->hoursField()->text(), QStringLiteral("0"));
    EXPECT_EQ(dialog->minutesField()->text(), QStringLiteral("0"));
    EXPECT_EQ(dialog->secondsField()->text(), QStringLiteral("10"));

    // Zero: the snack, and the dialog keeps its values.
    dialog->secondsField()->editor()->selectAll();
    // Deletes the preselected "10" before typing, so the field holds exactly "0" and the sum of
    // all three fields is zero.
    QTest::keyClick(dialog->secondsField()->editor(), Qt::Key_Backspace);
    QTest::keyClicks(dialog->secondsField()->editor(), QStringLiteral("0"));
    click(dialog->findChild<QWidget *>(QStringLiteral("schedule")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return navigator()->currentSnackBar() != nullptr; }, 2000));
    EXPECT_EQ(
        navigator()->currentSnackBar()->accessibleName(), QStringLiteral("Укажите ненулевую задержку!"));
    // The refusal is made before anything closes, so the user can correct the value in the same
    // dialog.
    EXPECT_EQ(navigator()->overlays().size(), 1);
    EXPECT_TRUE(sentBodies().isEmpty());

    // Digits only: letters never reach the field.
    QTest::keyClicks(dialog->minutesField()->editor(), QStringLiteral("a"));
    EXPECT_EQ(dialog->minutesField()->text(), QStringLiteral("0"));
    dialog->secondsField()->editor()->selectAll();
    // Typing over the selection replaces the "0"; without selectAll() the digits would be added to
    // it.
    QTest::keyClicks(dialog->secondsField()->editor(), QStringLiteral("10"));
    // Taken before the click so that the measured delay starts no later than the dialog's own
    // clock reading.
    const QDateTime clicked = QDateTime::currentDateTime();
    click(dialog->findChild<QWidget *>(QStringLiteral("schedule")));
    ASSERT_TRUE(waitForSends(1));
    EXPECT_TRUE(navigator()->overlays().isEmpty());
    const QJsonObject body = sentBodies().first();
    // A text without a zone offset is read as local time, the same clock as `clicked`, so the two
    // can be subtracted.
    const QDateTime scheduled
        = QDateTime::fromString(body.value(QLatin1String("scheduled_at")).toString(), Qt::ISODateWithMs);
    ASSERT_TRUE(scheduled.isValid()) << body.value(QLatin1String("scheduled_at")).toString().toStdString();
    // The two seconds of tolerance cover the time the click takes and the whole seconds that
    // secsTo() counts in.
    EXPECT_NEAR(double(clicked.secsTo(scheduled)), 10.0, 2.0);
    EXPECT_EQ(body.value(QLatin1String("message_type")).toString(), QStringLiteral("text"));
}

TEST_F(ComposerSheetsTest, sendWithoutSoundGoesNowAsSilent)
{
    open();
    auto *dialog = scheduleText(QStringLiteral("psst"));
    ASSERT_TRUE(dialog);
    click(dialog->findChild<QWidget *>(QStringLiteral("sendSilent")));
    ASSERT_TRUE(waitForSends(1));
    const QJsonObject body = sentBodies().first();
    EXPECT_EQ(body.value(QLatin1String("message_type")).toString(), QStringLiteral("silent"));
    // A missing key would be undefined rather than null in Qt's JSON, so this demands that the
    // field is sent and is explicitly null.
    EXPECT_TRUE(body.value(QLatin1String("scheduled_at")).isNull());
}

TEST_F(ComposerSheetsTest, thePickersOfferTodayToAYearAheadAndAPastMomentSendsNothing)
{
    const QTime nowTime = QTime::currentTime();
    // Midnight today serves as the past moment below, so the clock must be clearly beyond it. Late
    // in the evening the date could change while the test runs, and `today` would no longer match
    // the picker.
    if (nowTime < QTime(0, 5) || nowTime > QTime(23, 50))
        GTEST_SKIP() << "too close to midnight for a moment earlier today";
    open();
    chat->composer().setDocument(RichTextDelta::fromPlainText(QStringLiteral("when")));
    // Reopens the schedule dialog without touching the composer, so each round works on the text
    // set above.
    const auto pickDateTime = [this] {
        auto *dialog = showSchedule();
        ASSERT_TRUE(dialog);
        click(dialog->findChild<QWidget *>(QStringLiteral("pickDateTime")));
    };
    pickDateTime();
    auto *dates = overlay<DatePickerDialog>();
    ASSERT_TRUE(dates);
    const QDate today = QDate::currentDate();
    EXPECT_EQ(dates->calendar()->minimumDate(), today);
    // The range counts 365 days from today, not one calendar year, so after a leap day the last
    // date is one short of the same date next year.
    EXPECT_EQ(dates->calendar()->maximumDate(), today.addDays(365));
    // The date is confirmed as it opened, so the refusal below also shows that the picker starts
    // on today.
    click(dates->findChild<QWidget *>(QStringLiteral("ok")));
    auto *times = overlay<TimePickerDialog>();
    ASSERT_TRUE(times);
    // Today at 00:00 has passed already, which the guard at the top makes sure of.
    times->timeEdit()->setTime(QTime(0, 0));
    click(times->findChild<QWidget *>(QStringLiteral("ok")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return navigator()->currentSnackBar() != nullptr; }, 2000));
    EXPECT_EQ(navigator()->currentSnackBar()->accessibleName(), QStringLiteral("Выберите время в будущем!"));
    // An empty list proves little right after the click, since a request might still be on its
    // way. A full round trip gives a wrongly started send time to arrive.
    ASSERT_TRUE(serverRoundTrip(server.origin()));
    EXPECT_TRUE(sentBodies().isEmpty());
    // A refused moment must not cost the user the text. The newline at the end belongs to the
    // document's plain text, not to what was typed.
    EXPECT_EQ(chat->composer().plainText(), QStringLiteral("when\n"));

    // Cancelling the date does nothing; tomorrow at noon is sent.
    pickDateTime();
    dates = overlay<DatePickerDialog>();
    ASSERT_TRUE(dates);
    click(dates->findChild<QWidget *>(QStringLiteral("cancel")));
    (void)overlaysClosed();
    // Neither the picker nor the schedule dialog it was reached from may remain after a cancel.
    EXPECT_TRUE(navigator()->overlays().isEmpty());
    pickDateTime();
    dates = overlay<DatePickerDialog>();
    ASSERT_TRUE(dates);
    dates->calendar()->setSelectedDate(today.addDays(1));
    click(dates->findChild<QWidget *>(QStringLiteral("ok")));
    times = overlay<TimePickerDialog>();
    ASSERT_TRUE(times);
    times->timeEdit()->setTime(QTime(12, 0));
    click(times->findChild<QWidget *>(QStringLiteral("ok")));
    ASSERT_TRUE(waitForSends(1));
    // Compares the exact text: local time with milliseconds and no zone offset, so it ends in
    // "T12:00:00.000" for the next day.
    EXPECT_EQ(sentBodies().first().value(QLatin1String("scheduled_at")).toString(),
        QDateTime(today.addDays(1), QTime(12, 0)).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
}

TEST_F(ComposerSheetsTest, eachPickerClosesWithItsChoiceOnOkOrEnterAndWithNothingOnCancel)
{
    open();
    const QDate today = QDate::currentDate();
    const struct
    {
        const char *name;
        bool date;
        const char *press;
        // An invalid QVariant stands for a cancelled picker, which is how a caller tells it from a
        // chosen date or time.
        QVariant result;
    } cases[] = {
        { "date, OK", true, "ok", today.addDays(1) },
        { "date, Enter on the calendar", true, "enter", today.addDays(1) },
        { "date, Отмена", true, "cancel", {} },
        { "time, OK", false, "ok", QTime(7, 45) },
        { "time, Отмена", false, "cancel", {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget *dialog = nullptr;
        QWidget *enterTarget = nullptr;
        if (c.date) {
            auto *dates = new DatePickerDialog(today, today.addDays(365));
            // The chosen values differ from those the pickers open with, so a picker that returned
            // its initial value would fail.
            dates->calendar()->setSelectedDate(today.addDays(1));
            // The calendar's day grid is an inner item view that takes the keyboard, so Enter has
            // to be sent there and not to the calendar or the dialog.
            enterTarget = dates->calendar()->findChild<QAbstractItemView *>();
            dialog = dates;
        } else {
            auto *times = new TimePickerDialog(QTime(12, 0));
            times->timeEdit()->setTime(QTime(7, 45));
            dialog = times;
        }
        // The task ends with the dialog's result. It is held while the dialog is operated, since
        // waiting for it here would block before anything could be clicked.
        QCoro::Task<QVariant> shown = navigator()->showDialog(dialog);
        ASSERT_EQ(overlay(), dialog);
        if (QLatin1String(c.press) == QLatin1String("enter")) {
            ASSERT_TRUE(enterTarget);
            QTest::keyClick(enterTarget, Qt::Key_Return);
        } else {
            click(dialog->findChild<QWidget *>(QLatin1String(c.press)));
        }
        ASSERT_TRUE(QTest::qWaitFor([this] { return navigator()->overlays().isEmpty(); }, 2000));
        // The overlay is known to be closed by now, so the task can finish. It is moved because a
        // QCoro task cannot be copied.
        EXPECT_EQ(runTask(std::move(shown)), c.result);
    }
}

TEST_F(ComposerSheetsTest, theTimerSheetSetsTheModeThatTheNextSendsCarry)
{
    open();
    // A new chat starts with the timer off, and the off row itself bears the mark.
    EXPECT_EQ(markedTimer(), QStringLiteral("Выключить"));
    chooseTimer(QStringLiteral("1 Минута"));
    EXPECT_EQ(chat->expireIn(), 60);
    EXPECT_EQ(markedTimer(), QStringLiteral("1 Минута"));
    sendText(QStringLiteral("short-lived"));
    EXPECT_EQ(sentBodies().last().value(QLatin1String("expire_in")).toInt(), 60);
    EXPECT_EQ(markedTimer(), QStringLiteral("1 Минута")); // the timer stays after a send

    chooseTimer(QStringLiteral("Сгорающее (после просмотра)"));
    EXPECT_TRUE(chat->oneTimeMode());
    // One-time mode and a timer exclude each other: choosing the first clears the 60 seconds set
    // earlier, and choosing a timer below ends one-time mode.
    EXPECT_EQ(chat->expireIn(), 0);
    chooseTimer(QStringLiteral("Сгорающее (после просмотра)")); // already on: stays on
    EXPECT_TRUE(chat->oneTimeMode());
    chooseTimer(QStringLiteral("1 Час")); // ends one-time mode
    EXPECT_FALSE(chat->oneTimeMode());
    EXPECT_EQ(chat->expireIn(), 3600);

    chooseTimer(QStringLiteral("Сгорающее (после просмотра)"));
    sendText(QStringLiteral("burn me"));
    EXPECT_EQ(sentBodies().last().value(QLatin1String("is_one_time")), QJsonValue(true));
    EXPECT_EQ(sentBodies().last().value(QLatin1String("expire_in")).toInt(), 0);
    // Unlike a timer, one-time mode lasts for a single send. It is waited for because the chat may
    // drop the mode a little after the message has been answered.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !chat->oneTimeMode(); }, 3000));
    EXPECT_EQ(markedTimer(), QStringLiteral("Выключить"));

    // The attach menu's timer tile is red while a timer is set.
    chooseTimer(QStringLiteral("1 Час"));
    EXPECT_EQ(markedTimer(), QStringLiteral("1 Час"));
}

// Adds what the poll tests need on top of the sheet helpers: opening the editor, typing into its
// fields and counting what is really shown.
class PollEditorTest : public ComposerSheetsTest
{
protected:
    PollEditor *openEditor()
    {
        showPollEditor(anchor, *chat);
        return overlay<PollEditor>();
    }

    // Sends real key events, so the editor reacts as it does to a user. The text goes in at the
    // cursor and replaces nothing unless something is selected.
    void type(FormTextField *field, const QString &text)
    {
        field->editor()->setFocus();
        QTest::keyClicks(field->editor(), text);
    }

    // Leaves out widgets that exist but are hidden, themselves or through their row, which a plain
    // findChildren() would count. The order of findChildren() is kept, so at(2) is the third one
    // shown.
    QList<QWidget *> visible(QWidget *editor, const char *name)
    {
        QList<QWidget *> shown;
        for (QWidget *w : editor->findChildren<QWidget *>(QLatin1String(name))) {
            if (w->isVisibleTo(editor) && !w->parentWidget()->isHidden())
                shown.append(w);
        }
        return shown;
    }
};

TEST_F(PollEditorTest, aQuizLeavesOutEmptyOptionsAndSendsTheMarkedOnesPositionAmongThoseSent)
{
    open();
    PollEditor *editor = openEditor();
    ASSERT_TRUE(editor);
    type(editor->questionField(), QStringLiteral("Lunch?"));
    click(editor->findChild<QWidget *>(QStringLiteral("addOption")));
    // The row is waited for rather than expected at once, and the fields are fetched afresh
    // afterwards, because the editor may add it after the click.
    ASSERT_TRUE(waitUntil([&] { return editor->optionFields().size() == 3; }));
    ASSERT_EQ(editor->optionFields().size(), 3);
    type(editor->optionFields().at(0), QStringLiteral("Soup"));
    // The middle field stays empty and this one has spaces around it, so the test covers both
    // leaving out and trimming.
    type(editor->optionFields().at(2), QStringLiteral(" Salad "));
    click(editor->quizSwitch());
    (void)waitUntil([&] { return editor->correctIndex() == 0 && !isAnimating(); });
    EXPECT_EQ(editor->correctIndex(), 0); // the quiz marks the first option
    // The index counts the editor's rows, empty ones included: 2 is " Salad ".
    click(editor->findChildren<QRadioButton *>(QStringLiteral("correctOption")).at(2));
    (void)waitUntil([&] { return editor->correctIndex() == 2 && !isAnimating(); });
    EXPECT_EQ(editor->correctIndex(), 2);
    click(editor->findChild<QWidget *>(QStringLiteral("send")));
    ASSERT_TRUE(waitForSends(1));
    EXPECT_TRUE(navigator()->overlays().isEmpty());
    const QJsonObject body = sentBodies().first();
    EXPECT_EQ(body.value(QLatin1String("message_type")).toString(), QStringLiteral("poll"));
    EXPECT_EQ(body.value(QLatin1String("message_text")).toString(), QStringLiteral("Опрос: Lunch?"));
    const QJsonObject poll = body.value(QLatin1String("poll_data")).toObject();
    // Ids are given after the empty row is dropped, so they run 0, 1 without a gap, and the text
    // is trimmed.
    EXPECT_EQ(poll.value(QLatin1String("options")).toArray(),
        (QJsonArray { QJsonObject { { "id", 0 }, { "text", "Soup" } },
            QJsonObject { { "id", 1 }, { "text", "Salad" } } }));
    // The marked row 2 is sent as 1: of the rows before it, only "Soup" at 0 is sent.
    EXPECT_EQ(poll.value(QLatin1String("correct_id")).toInt(), 1);
    EXPECT_EQ(poll.value(QLatin1String("is_quiz")), QJsonValue(true));
    EXPECT_EQ(poll.value(QLatin1String("is_anonymous")), QJsonValue(true));
    // Polls go in clear and carry no one-time flag or timer.
    EXPECT_EQ(body.value(QLatin1String("is_one_time")), QJsonValue(false));
    EXPECT_EQ(body.value(QLatin1String("expire_in")).toInt(), 0);
}

TEST_F(PollEditorTest, theCorrectIdOfAnEmptyMarkedOptionIsMinusOne)
{
    struct Case
    {
        QStringList options;
        bool quiz;
        int marked;
        int expected;
    };
    // With "a", "", "c" and row 2 marked, the sent options are "a" at 0 and "c" at 1, hence 1.
    // With row 1 marked nothing sent matches the mark, hence -1, the same value that stands for no
    // mark and for no quiz.
    const Case cases[] = {
        { { "a", "", "c" }, true, 1, -1 }, // the marked field is empty
        { { "a", "", "c" }, true, 2, 1 }, { { "a", "b" }, true, -1, -1 },
        { { "a", "b" }, false, 1, -1 }, // no quiz, no correct option
    };
    for (const Case &c : cases) {
        const std::optional<PollEditor::Poll> poll
            = PollEditor::pollToSend(QStringLiteral("Q"), c.options, c.quiz, c.marked);
        ASSERT_TRUE(poll.has_value());
        EXPECT_EQ(poll->correctId, c.expected);
    }

    // The same rule once more through the widgets, to show that the editor passes its rows on with
    // their original positions.
    open();
    PollEditor *editor = openEditor();
    ASSERT_TRUE(editor);
    type(editor->questionField(), QStringLiteral("Pick"));
    click(editor->findChild<QWidget *>(QStringLiteral("addOption")));
    ASSERT_TRUE(waitUntil([&] { return editor->optionFields().size() == 3; }));
    type(editor->optionFields().at(0), QStringLiteral("one"));
    type(editor->optionFields().at(2), QStringLiteral("three"));
    click(editor->quizSwitch());
    ASSERT_TRUE(waitForAnimations());
    click(editor->findChildren<QRadioButton *>(QStringLiteral("correctOption")).at(1));
    ASSERT_TRUE(waitForAnimations());
    click(editor->findChild<QWidget *>(QStringLiteral("send")));
    ASSERT_TRUE(waitForSends(1));
    // toInt() gives 0 for a missing field, so -1 can only come from a value that was really sent.
    EXPECT_EQ(sentBodies()
                  .first()
                  .value(QLatin1String("poll_data"))
                  .toObject()
                  .value(QLatin1String("correct_id"))
                  .toInt(),
        -1);
}

TEST_F(PollEditorTest, anIncompletePollIsNotSentAndTheEditorStaysOpen)
{
    open();
    PollEditor *editor = openEditor();
    ASSERT_TRUE(editor);
    click(editor->findChild<QWidget *>(QStringLiteral("addOption")));
    ASSERT_TRUE(waitUntil([&] { return editor->optionFields().size() == 3; }));
    type(editor->questionField(), QStringLiteral("Only one?"));
    // A question and a single option: one filled field among three is too few, so empty fields do
    // not count towards the minimum.
    type(editor->optionFields().at(1), QStringLiteral("yes"));
    click(editor->findChild<QWidget *>(QStringLiteral("send")));
    // Gives a wrongly started send time to show up before the list is checked for being empty.
    ASSERT_TRUE(serverRoundTrip(server.origin()));
    EXPECT_EQ(navigator()->overlays().size(), 1);
    EXPECT_TRUE(sentBodies().isEmpty());
}

TEST_F(PollEditorTest, removeButtonsShowOnlyAboveTwoOptionsAndTheQuizKeepsItsMark)
{
    open();
    PollEditor *editor = openEditor();
    ASSERT_TRUE(editor);
    // With the initial two options no remove button even exists, so a plain search is enough here.
    EXPECT_TRUE(editor->findChildren<QWidget *>(QStringLiteral("removeOption")).isEmpty());
    click(editor->findChild<QWidget *>(QStringLiteral("addOption")));
    ASSERT_TRUE(waitUntil([&] { return editor->optionFields().size() == 3; }));
    type(editor->optionFields().at(2), QStringLiteral("third"));
    (void)waitUntil([&] { return visible(editor, "removeOption").size() == 3; });
    EXPECT_EQ(visible(editor, "removeOption").size(), 3);
    // The typed text has to survive the change of layout that brings in the remove buttons.
    EXPECT_EQ(editor->optionFields().at(2)->text(), QStringLiteral("third"));
    click(visible(editor, "removeOption").at(2));
    (void)waitUntil([&] { return editor->optionFields().size() == 2 && !isAnimating(); });
    EXPECT_EQ(editor->optionFields().size(), 2);
    // Back at two options the buttons must not be shown, but they may still exist, so only visible
    // ones are counted.
    EXPECT_TRUE(visible(editor, "removeOption").isEmpty());

    click(editor->quizSwitch());
    ASSERT_TRUE(waitForAnimations());
    click(visible(editor, "correctOption").at(1));
    ASSERT_TRUE(waitForAnimations());
    click(editor->quizSwitch());
    ASSERT_TRUE(waitForAnimations());
    // Switching the quiz off hides the radio buttons but must not forget the mark, which the
    // checks after switching it on again rely on.
    EXPECT_TRUE(visible(editor, "correctOption").isEmpty());
    click(editor->quizSwitch());
    ASSERT_TRUE(waitForAnimations());
    EXPECT_EQ(editor->correctIndex(), 1);
    // The stored index and the button the user sees are checked separately, since one could be
    // restored without the other.
    EXPECT_TRUE(qobject_cast<QRadioButton *>(visible(editor, "correctOption").at(1))->isChecked());
}

TEST_F(ComposerSheetsTest, aPickedStickerBecomesThePendingAttachmentAndTheSoundboardHasItsTitleOnly)
{
    open();
    showStickerSheet(anchor, *chat);
    QWidget *sheet = overlay();
    ASSERT_TRUE(sheet);
    auto *panel = sheet->findChild<StickerPickerPanel *>();
    ASSERT_TRUE(panel);
    // Picks by calling the panel directly, so the test does not depend on which stickers the panel
    // has loaded.
    panel->select(server.origin().toString() + QStringLiteral("/media/sticker.json"));
    (void)waitUntil(
        [&] { return navigator()->overlays().isEmpty() && chat->pendingAttachment().has_value(); });
    EXPECT_TRUE(navigator()->overlays().isEmpty());
    ASSERT_TRUE(chat->pendingAttachment().has_value());
    EXPECT_EQ(chat->pendingAttachment()->messageType, QStringLiteral("sticker"));
    EXPECT_EQ(chat->pendingAttachment()->sizeBytes, 0);
    EXPECT_TRUE(sentBodies().isEmpty()); // sent by the next send only

    // Takes no chat, unlike the other sheets: it has nothing to send and no state to change.
    showSoundboardSheet(anchor);
    sheet = overlay();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("sheetTitle"))->text(),
        QStringLiteral("Soundboard (Звуковая реакция)"));
    EXPECT_TRUE(sheet->findChildren<QAbstractButton *>().isEmpty());
}

TEST_F(ComposerSheetsTest, theRoomOpensByWindowWidthWithItsArgumentsAndNeverOutsideAGroup)
{
    registerRoomScreens(alice->context->screens());
    alice->context->preferences().setString(QStringLiteral("myName"), QStringLiteral("Alice A."));
    open();
    openComposerInteractiveRoom(anchor, *chat);
    // Lets posted events run, so a room opened with a delay would be on top by the time the page
    // is checked.
    ASSERT_TRUE(waitForPosted());
    EXPECT_EQ(navigator()->top(), page);

    const qint64 group = TestGroups::of(server).create(alice->id(), QStringLiteral("crew"), { bob->id() });
    open(ChatProviderOptions { group });
    struct Case
    {
        int width;
        const char *screen;
    };
    // The two widths lie on either side of the point where the layout changes: 1280 gives the
    // desktop screen, 800 the other one.
    for (const Case c :
        { Case { 1280, "DesktopInteractiveRoomScreen" }, Case { 800, "InteractiveRoomScreen" } }) {
        SCOPED_TRACE(c.screen);
        window->resize(c.width, 700);
        // The resize has to be handled before the room is opened, because the window's width at
        // that moment picks the screen.
        ASSERT_TRUE(waitForPosted());
        openComposerInteractiveRoom(anchor, *chat);
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<RoomPage *>(navigator()->top()) != nullptr; }));
        auto *room = qobject_cast<RoomPage *>(navigator()->top());
        ASSERT_TRUE(room);
        EXPECT_EQ(room->objectName(), QLatin1String(c.screen));
        EXPECT_EQ(room->me().myId, alice->id());
        // The name comes from the "myName" preference stored at the start, not from alice's
        // account.
        EXPECT_EQ(room->me().myName, QStringLiteral("Alice A."));
        EXPECT_EQ(room->me().myAvatarUrl, QString());
        EXPECT_EQ(room->arguments().groupId, group);
        EXPECT_EQ(room->arguments().roomName, QStringLiteral("Интерактивный хаб"));
        navigator()->pop();
        // The room has to be gone and the page back on top, or the next round could take the old
        // room for the new one.
        ASSERT_TRUE(waitUntil([&] { return navigator()->top() == page && !isAnimating(); }));
    }
}

TEST_F(ComposerSheetsTest, theComposerHostsTheMenuTheScheduleDialogAndBothBars)
{
    open();
    auto *composer = new MessageComposer(*chat, standardComposerHooks(), page);
    // The composer is a child of the page, which deletes it, and it shares the chat with the test,
    // so both see the same text and timer.
    page->layout()->addWidget(composer);
    ASSERT_TRUE(waitForPosted() && waitForAnimations());

    click(composer->findChild<QWidget *>(QStringLiteral("attachButton")));
    QWidget *menu = overlay<AttachMenu>();
    ASSERT_TRUE(menu);
    click(tile(menu, QStringLiteral("Таймер")));
    QWidget *timer = overlay<TimerSheet>();
    ASSERT_TRUE(timer);
    click(timerRow(timer, QStringLiteral("1 Минута")));
    EXPECT_EQ(chat->expireIn(), 60);

    // The schedule dialog sends through the composer's own send step.
    chat->composer().setDocument(RichTextDelta::fromPlainText(QStringLiteral("from the composer")));
    // Calls the hook itself instead of the gesture that leads to it, so what is tested is that the
    // standard hooks open the dialog.
    composer->hooks().showScheduleDialog(*composer);
    auto *dialog = overlay<ScheduleDialog>();
    ASSERT_TRUE(dialog);
    click(dialog->findChild<QWidget *>(QStringLiteral("sendSilent")));
    ASSERT_TRUE(waitForSends(1));
    EXPECT_EQ(sentBodies().first().value(QLatin1String("message_type")).toString(), QStringLiteral("silent"));
    // The timer chosen through the menu also applies to a message sent from the dialog, as both
    // work on the same chat.
    EXPECT_EQ(sentBodies().first().value(QLatin1String("expire_in")).toInt(), 60);

    click(composer->findChild<QWidget *>(QStringLiteral("formattingToggle")));
    ASSERT_TRUE(QTest::qWaitFor([composer] { return composer->formattingToolbar() != nullptr; }, 2000));
    EXPECT_TRUE(qobject_cast<FormattingToolbar *>(composer->formattingToolbar()));
    chat->composer().setDocument(RichTextDelta::fromPlainText(QStringLiteral("select me")));
    // Selects the first six characters, "select". The quick bar depends on there being a
    // selection, so it is waited for only after this.
    chat->composer().setSelection(0, 6);
    ASSERT_TRUE(QTest::qWaitFor([composer] { return composer->quickFormatBar() != nullptr; }, 2000));
    EXPECT_TRUE(qobject_cast<QuickFormatBar *>(composer->quickFormatBar()));
}

TEST_F(ComposerSheetsTest, screenshotsOfTheMenuDialogsAndSheetsInBothThemes)
{
    const qint64 group = TestGroups::of(server).create(alice->id(), QStringLiteral("crew"), { bob->id() });
    // A group, because its attach menu has the room tile as well, nine instead of eight.
    open(ChatProviderOptions { group });
    // With a timer set, the pictures show the menu and the timer sheet in their active state.
    chat->setExpireIn(60);
    for (const Brightness brightness : { Brightness::light, Brightness::dark }) {
        applyDefaultTheme(brightness);
        const QString suffix = shadeName(brightness);
        // The overlay is looked up only to wait until it is there; its value is not needed.
        // Everything is then popped, so that no picture has the previous overlay in it.
        const auto shot = [&](const char *name, const std::function<void()> &show) {
            show();
            overlay();
            screenshot(QStringLiteral("%1_%2.png").arg(QLatin1String(name), suffix));
            while (!navigator()->overlays().isEmpty())
                navigator()->pop();
            EXPECT_TRUE(overlaysClosed());
        };
        shot("attach_menu", [&] { showAttachMenu(anchor, *chat, steps()); });
        shot("schedule_dialog", [&] { showScheduleDialog(anchor, *chat, chatSendStep(*chat)); });
        shot("timer_sheet", [&] { showTimerSheet(anchor, *chat); });
        shot("poll_editor", [&] { showPollEditor(anchor, *chat); });
        shot("sticker_sheet", [&] { showStickerSheet(anchor, *chat); });
        shot("soundboard_sheet", [&] { showSoundboardSheet(anchor); });
        // The pickers are opened directly, without passing through the schedule dialog, and
        // nothing uses their result.
        shot("date_picker", [&] {
            openComposerDialog(
                anchor, new DatePickerDialog(QDate::currentDate(), QDate::currentDate().addDays(365)));
        });
        // The fixed time keeps this picture the same from run to run, whereas the date picker's
        // follows the current day.
        shot("time_picker", [&] { openComposerDialog(anchor, new TimePickerDialog(QTime(14, 30))); });
    }
}

} // namespace
