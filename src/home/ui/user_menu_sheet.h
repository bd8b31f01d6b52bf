#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QWidget>

#include <optional>

class AppContext;
class ChatMenuRow;
class QVBoxLayout;

// The chat menu of a one-to-one row as a bottom sheet: the user's header
// and six entries. It closes with the chosen Action (as an int) and acts on
// nothing itself. The block entry waits for the user's profile, asked once
// when the sheet is made: until it answers the entry is disabled.
class UserMenuSheet : public QWidget
{
    Q_OBJECT
public:
    enum class Action { pin = 1, mute, profile, block, unblock, folders, remove };

    UserMenuSheet(AppContext &context, const QJsonObject &user, bool pinned, bool muted);

    bool isLoadingBlockState() const { return m_loadingBlockState; }
    std::optional<bool> isBlockedByMe() const { return m_blockedByMe; }

private:
    ChatMenuRow *addEntry(const QString &name, char16_t icon, const QString &text, Action action);
    void choose(Action action);
    void showBlockState();
    QCoro::Task<void> loadBlockState(qint64 userId);

    AppContext &m_context;
    QVBoxLayout *m_column;
    ChatMenuRow *m_block = nullptr;
    bool m_loadingBlockState = true;
    std::optional<bool> m_blockedByMe;
};
