#pragma once

// One person at a client window of the test server, driving the group's
// chat and settings page with real clicks and keys.
#include "conversation/chat_provider.h"
#include "conversation/ui/chat_screen.h"
#include "conversation/ui/composer/message_composer.h"
#include "conversation/ui/composer/message_composer_view.h"
#include "conversation/ui/composer/send_button.h"
#include "core/app/core_routes.h"
#include "core/app/screen_registry.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/shell/main_window.h"
#include "core/ui/widgets/rich_text_editor.h"
#include "groups/ui/group_settings_screen.h"
#include "support/test_client.h"
#include "support/wait_until.h"

#include <QTest>

#include <memory>

struct Person
{
    TestClient *client = nullptr;
    std::unique_ptr<MainWindow> window;

    Navigator *navigator() const { return window->navigator(); }
    ChatScreen *chatScreen() const { return qobject_cast<ChatScreen *>(navigator()->top()); }
    GroupSettingsScreen *settings() const { return qobject_cast<GroupSettingsScreen *>(navigator()->top()); }
    MessageComposer *composer() const { return qobject_cast<MessageComposer *>(chatScreen()->composer()); }

    void click(QWidget *widget) const
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(waitUntil([widget] { return widget->isVisible(); }));
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    QWidget *shownChild(QWidget *in, const char *name) const
    {
        for (QWidget *w : in->findChildren<QWidget *>(QLatin1String(name))) {
            if (w->isVisible())
                return w;
        }
        return nullptr;
    }

    QString snack() const
    {
        QWidget *bar = navigator()->currentSnackBar();
        return bar ? bar->accessibleName() : QString();
    }

    // The group's chat, pushed as the home would, and connected.
    void openChat(qint64 group)
    {
        ChatScreenArguments arguments;
        arguments.groupId = group;
        arguments.isGroup = true;
        arguments.title = QStringLiteral("Команда");
        navigator()->push(client->context->screens().create<ChatRoute>(arguments), PageTransition::none());
        ASSERT_NE(chatScreen(), nullptr);
        chatScreen()->setAnimationsEnabled(false);
        ASSERT_TRUE(client->connect());
    }

    // The settings page from a click on the chat header's title.
    void openSettings()
    {
        click(shownChild(chatScreen(), "chatInfo"));
        ASSERT_TRUE(waitUntil([&] { return settings() != nullptr; }));
        ASSERT_TRUE(waitUntil([&] { return !settings()->view().isLoading(); }));
        ASSERT_TRUE(waitForPosted());
    }

    void back()
    {
        click(shownChild(navigator()->top(), "backButton"));
        ASSERT_TRUE(waitUntil([&] { return chatScreen() != nullptr; }));
    }

    void send(const QString &text)
    {
        QWidget *editor = composer()->editor();
        editor->setFocus();
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        click(composer()->sendButton());
    }

    bool listed(const QString &text) const
    {
        for (const ChatMessage &m : chatScreen()->chat().messageList()) {
            if (m.text() == text)
                return true;
        }
        return false;
    }
};
