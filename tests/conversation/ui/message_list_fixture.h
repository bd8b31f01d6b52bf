#pragma once

#include "conversation/chat_provider.h"
#include "conversation/pinned_message_bar_view.h"
#include "conversation/ui/pinned_message_bar.h"
#include "conversation/ui/scroll_down_button.h"
#include "conversation/ui/two_client_screen_fixture.h"
#include "core/ui/navigation/navigator.h"
#include "server/test_messages.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

// Messages stored straight on the test server between alice and bob, and
// alice's chat loaded from it; a test lays out its own page and puts the
// pinned bar on it through addPinnedBar().
class MessageListFixture : public TwoClientScreenFixture
{
protected:
    // A message from alice or bob, stored as the server would send it: to the
    // other one unless `extra` names a group, a read text of now unless
    // `extra` says otherwise.
    QJsonObject put(qint64 from, const QString &text, QJsonObject extra = {})
    {
        const qint64 to = from == alice->id() ? bob->id() : alice->id();
        extra.insert(QStringLiteral("sender_id"), from);
        extra.insert(QStringLiteral("sender_name"),
            from == alice->id() ? QStringLiteral("alice") : QStringLiteral("bob"));
        if (!extra.contains(QLatin1String("group_id"))) {
            extra.insert(QStringLiteral("receiver_id"), to);
            extra.insert(QStringLiteral("group_id"), QJsonValue(QJsonValue::Null));
        }
        extra.insert(QStringLiteral("text"), text);
        if (!extra.contains(QLatin1String("message_type")))
            extra.insert(QStringLiteral("message_type"), QStringLiteral("text"));
        if (!extra.contains(QLatin1String("time")))
            extra.insert(QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
        if (!extra.contains(QLatin1String("is_read")))
            extra.insert(QStringLiteral("is_read"), 1);
        extra.insert(QStringLiteral("status"), QStringLiteral("sent"));
        return TestMessages::of(server).add(extra);
    }

    qint64 putId(qint64 from, const QString &text, QJsonObject extra = {})
    {
        return put(from, text, std::move(extra)).value(QLatin1String("id")).toInteger();
    }

    // Alice's chat with `peer` (bob by default) or with the group of
    // `options`, once its first load is through.
    void load(ChatProviderOptions options = {}, qint64 peer = 0)
    {
        const bool isGroup = options.groupId.has_value();
        chat = std::make_unique<ChatProvider>(
            *alice->context, isGroup, alice->id(), isGroup ? 0 : (peer ? peer : bob->id()), options);
        QSignalSpy loaded(chat.get(), &ChatProvider::reloadFinished);
        ASSERT_TRUE(loaded.wait(10000));
    }

    // The pinned bar at the top of a page's column, fed on every change of
    // the chat as the chat screen does.
    void addPinnedBar(QVBoxLayout *column, QWidget *page)
    {
        bar = new PinnedMessageBar(*chat, alice->context->locale(), page);
        column->addWidget(bar);
        const auto follow
            = [this] { bar->setPinned(PinnedMessageBarView::pinnedMessages(chat->messageList())); };
        QObject::connect(chat.get(), &ChatProvider::changed, bar, follow);
        follow();
    }

    // Three pinned texts from bob, "pinned 0" to "pinned 2", then his pinned
    // one-time message, whose id is the last.
    QList<qint64> putPinned()
    {
        QList<qint64> ids;
        for (int i = 0; i < 3; ++i)
            ids.append(putId(bob->id(), QStringLiteral("pinned %1").arg(i), { { "is_pinned", 1 } }));
        ids.append(putId(
            bob->id(), QStringLiteral("burn after reading"), { { "is_one_time", 1 }, { "is_pinned", 1 } }));
        return ids;
    }

    // With putPinned()'s four in the bar: previous from the first wraps to
    // the last, a one-time message showing its teaser, and next comes back;
    // the bar is left on the last.
    void stepPastTheFirstPinnedAndBack()
    {
        QTest::mouseClick(child(QStringLiteral("previousPinned")), Qt::LeftButton);
        EXPECT_EQ(bar->title(), QStringLiteral("Закреплённое сообщение (4/4)"));
        EXPECT_EQ(bar->view().currentText(), QStringLiteral("Нажмите, чтобы прочитать"));
        QTest::mouseClick(child(QStringLiteral("nextPinned")), Qt::LeftButton);
        EXPECT_EQ(bar->view().currentIndex(), 0);
        QTest::mouseClick(child(QStringLiteral("previousPinned")), Qt::LeftButton);
    }

    // The bar's sheet of all pinned messages, once it shows; null if it
    // does not.
    QWidget *openPinnedSheet()
    {
        QTest::mouseClick(child(QStringLiteral("allPinned")), Qt::LeftButton);
        (void)waitFor([&] { return child<QWidget>(QStringLiteral("pinnedMessagesSheet")) != nullptr; });
        return child<QWidget>(QStringLiteral("pinnedMessagesSheet"));
    }

    static QStringList pinnedTexts(QWidget *sheet)
    {
        QStringList shown;
        for (QLabel *label : sheet->findChildren<QLabel *>(QStringLiteral("pinnedText")))
            shown.append(label->text());
        return shown;
    }

    // Unpins the last of putPinned()'s four from the bar's sheet: the bar
    // follows the server's frame and stays on the new last message.
    void unpinTheLast(QWidget *pinnedSheet, qint64 last)
    {
        const QList<QAbstractButton *> unpin
            = pinnedSheet->findChildren<QAbstractButton *>(QStringLiteral("unpin"));
        ASSERT_EQ(unpin.size(), 4);
        QTest::mouseClick(unpin.last(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return bar->view().count() == 3; }));
        EXPECT_EQ(TestMessages::of(server).find(last)->value("is_pinned").toInt(), 0);
        EXPECT_EQ(bar->view().currentIndex(), 2);
        EXPECT_EQ(bar->title(), QStringLiteral("Закреплённое сообщение (3/3)"));
    }

    template <class T = QAbstractButton> T *child(const QString &name) const
    {
        return window->findChild<T *>(name);
    }

    // The overlay on top, if any.
    QWidget *sheet() const
    {
        const QList<QWidget *> overlays = navigator()->overlays();
        return overlays.isEmpty() ? nullptr : overlays.last();
    }

    static bool waitFor(const std::function<bool()> &condition, int ms = 5000)
    {
        return QTest::qWaitFor(condition, ms);
    }

    PinnedMessageBar *bar = nullptr;
    ScrollDownButton *button = nullptr;
};
