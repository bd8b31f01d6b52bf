#pragma once

#include "conversation/chat_provider.h"
#include "conversation/ui/two_client_screen_fixture.h"
#include "core/ui/navigation/navigator.h"
#include "server/test_messages.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

// A chat of alice's on a page of the screen fixture, with an anchor widget
// standing where the composer sits: the composer's sheets open over it.
// What the chat sends is read back from the test server.
class ComposerSheetFixture : public TwoClientScreenFixture
{
protected:
    void SetUp() override
    {
        TwoClientScreenFixture::SetUp();
        window->resize(900, 760);
    }

    void TearDown() override
    {
        while (!navigator()->overlays().isEmpty())
            navigator()->pop();
        EXPECT_TRUE(overlaysClosed());
        TwoClientScreenFixture::TearDown();
    }

    void open(ChatProviderOptions options = {})
    {
        const bool isGroup = options.groupId.has_value();
        chat = std::make_unique<ChatProvider>(
            *alice->context, isGroup, alice->id(), isGroup ? 0 : bob->id(), options);
        QSignalSpy loaded(chat.get(), &ChatProvider::reloadFinished);
        ASSERT_TRUE(loaded.wait(10000));
        page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->addStretch(1);
        anchor = new QWidget(page);
        anchor->setObjectName(QStringLiteral("composerAnchor"));
        anchor->setMinimumHeight(48);
        column->addWidget(anchor);
        navigator()->push(page);
        ASSERT_TRUE(waitUntil([&] { return navigator()->top() == page && !isAnimating(); }));
    }

    // The overlay on top, once it is there.
    template <class T = QWidget> T *overlay(int timeoutMs = 2000)
    {
        T *found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                const QList<QWidget *> shown = navigator()->overlays();
                found = shown.isEmpty() ? nullptr : qobject_cast<T *>(shown.last());
                return found != nullptr;
            },
            timeoutMs);
        return found;
    }

    void click(QWidget *widget)
    {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // Bodies of POST "/send_message" so far, in order.
    QList<QJsonObject> sentBodies() const
    {
        QList<QJsonObject> bodies;
        for (const TestServer::RecordedRequest &request : server.requests()) {
            if (request.path == QLatin1String("/send_message"))
                bodies.append(QJsonDocument::fromJson(request.body).object());
        }
        return bodies;
    }

    // The overlays gone and their closing animations through.
    bool overlaysClosed(int timeoutMs = kWaitMs)
    {
        return waitUntil([this] { return navigator()->overlays().isEmpty() && !isAnimating(); }, timeoutMs);
    }

    bool waitForSends(int count, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return sentBodies().size() >= count; }, timeoutMs);
    }

    QWidget *page = nullptr;
    QWidget *anchor = nullptr;
};
