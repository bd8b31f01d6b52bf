#pragma once

#include "conversation/conversation_fixture.h"
#include "core/app/core_routes.h"
#include "core/app/screen_registry.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/shell/main_window.h"
#include "core/ui/theme/app_theme.h"
#include "media/media_routes.h"
#include "support/bubble_host_widget.h"
#include "support/route_probe.h"

#include <QTest>

#include <memory>

// Alice and Bob on the test server, and a window whose navigator shows a page
// with one hosted bubble. The screens a bubble opens are recorded by name
// with their arguments.
class BubbleTest : public ConversationTest
{
protected:
    void SetUp() override
    {
        ConversationTest::SetUp();
        AppTheme::apply(AppTheme::build(QColor(0x67, 0x50, 0xA4), Brightness::light));
        openWindow();
        ScreenRegistry &screens = alice->context->screens();
        probeRoute<UserProfileRoute>(screens, opened);
        probeRoute<StickerPackRoute>(screens, opened);
        probeRoute<InstantViewRoute>(screens, opened);
    }

    void TearDown() override
    {
        window.reset();
        kept.clear();
        ConversationTest::TearDown();
    }

    // A bubble that lives until the window is gone: a popped page is deleted
    // later and may still be painted meanwhile.
    template <typename Bubble> Bubble &make(BubbleInputs inputs)
    {
        kept.push_back(std::make_unique<Bubble>(std::move(inputs)));
        return static_cast<Bubble &>(*kept.back());
    }

    void openWindow()
    {
        window.reset();
        window = std::make_unique<MainWindow>();
        window->resize(800, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Alice's inputs for a record in `chat`.
    BubbleInputs inputsFor(const QJsonObject &record, ChatProvider *chat, bool isMe = false) const
    {
        BubbleInputs inputs;
        inputs.message = ChatMessage(record);
        inputs.isMe = isMe;
        inputs.tail = true;
        inputs.timeText = QStringLiteral("10:00");
        inputs.status = isMe ? BubbleStatus::read : BubbleStatus::none;
        inputs.scheme = AppTheme::current().scheme();
        inputs.chat = chat;
        return inputs;
    }

    // Shows the bubble on a page of the window, at the row width.
    BubbleHostWidget *host(MessageBubble &bubble, int width = 600)
    {
        auto *page = new QWidget;
        auto *widget = new BubbleHostWidget(&bubble, width, page);
        window->navigator()->push(page);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(widget));
        return widget;
    }

    static void click(BubbleHostWidget *host, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        ASSERT_GE(at.x(), 0) << "no such control";
        QTest::mouseClick(host, button, {}, at);
    }

    QString snackText() const
    {
        QWidget *snack = window->navigator()->currentSnackBar();
        return snack ? snack->accessibleName() : QString();
    }

    QList<OpenedScreen> opened;
    std::vector<std::unique_ptr<MessageBubble>> kept;
    std::unique_ptr<MainWindow> window;
};
