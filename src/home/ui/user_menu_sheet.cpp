/*
 * Builds the rows of the menu from the user's JSON and turns a tap into the result the overlay
 * closes with. The constructor lays out the header and the entries, then starts one request for
 * the block state. m_loadingBlockState and m_blockedByMe hold what is known of it, and
 * showBlockState() redraws the block row from them. A tap goes through choose(), which passes the
 * action to the navigator as an int.
 */
#include "home/ui/user_menu_sheet.h"

#include "core/app/app_context.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/net/api_client.h"
#include "core/net/json_util.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "home/ui/chat_menu_header.h"
#include "home/ui/chat_menu_row.h"

#include <QVBoxLayout>

UserMenuSheet::UserMenuSheet(AppContext &context, const QJsonObject &user, bool pinned, bool muted)
    : m_context(context)
{
    setObjectName(QStringLiteral("userMenuSheet"));
    const ColorScheme &c = AppTheme::current().scheme();
    const QString name = json::toText(user.value(QLatin1String("username")));
    const QString handle = json::toText(user.value(QLatin1String("handle")));
    const QString avatar = context.api().normalizeMediaUrl(json::toText(user.value(QLatin1String("avatar_url"))));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 12);
    m_column->setSpacing(0);
    m_column->addWidget(new ChatMenuHeader(context, name, avatar,
        handle.isEmpty() ? QStringLiteral("Личный чат") : QStringLiteral("@") + handle, 0, this));
    m_column->addSpacing(6);

    addEntry(QStringLiteral("pinEntry"), MaterialIcons::pushPin,
        pinned ? QStringLiteral("Открепить чат") : QStringLiteral("Закрепить чат"), Action::pin);
    addEntry(QStringLiteral("muteEntry"), muted ? MaterialIcons::notifications : MaterialIcons::notificationsOff,
        muted ? QStringLiteral("Включить звук") : QStringLiteral("Без звука"), Action::mute);
    addEntry(QStringLiteral("profileEntry"), MaterialIcons::person, QStringLiteral("Просмотреть профиль"),
        Action::profile);
    // Made without a text, because showBlockState() fills it in. The pointer must be set before
    // the first call of showBlockState() below.
    m_block = addEntry(QStringLiteral("blockEntry"), MaterialIcons::block, QString(), Action::block);
    addEntry(QStringLiteral("foldersEntry"), MaterialIcons::createNewFolder, QStringLiteral("Добавить в папку"),
        Action::folders);
    ChatMenuRow *remove = addEntry(QStringLiteral("deleteEntry"), MaterialIcons::deleteOutline,
        QStringLiteral("Удалить переписку"), Action::remove);
    remove->setColor(c.error);
    remove->setBold(true);
    // The first pass shows the loading text: m_loadingBlockState starts as true and m_blockedByMe
    // is still empty.
    showBlockState();

    if (const std::optional<qint64> id = json::toInt(user.value(QLatin1String("id"))))
        detach(loadBlockState(*id), QStringLiteral("UserMenuSheet: block state"));
    else {
        // Without an id there is no profile to ask: the entry offers a block.
        m_loadingBlockState = false;
        // Needs a value before the next call, which reads the optional without a check once
        // loading is over.
        m_blockedByMe = false;
        showBlockState();
    }
}

ChatMenuRow *UserMenuSheet::addEntry(const QString &name, char16_t icon, const QString &text, Action action)
{
    auto *row = new ChatMenuRow(icon, text, [this, action] { choose(action); }, this);
    row->setObjectName(name);
    m_column->addWidget(row);
    return row;
}

// The block row is bound to Action::block for good, so its meaning is settled at the tap: with
// m_blockedByMe true, block (4) becomes unblock (5) and the overlay closes with 5. Outside a
// navigator a tap does nothing.
void UserMenuSheet::choose(Action action)
{
    if (action == Action::block && m_blockedByMe.value_or(false))
        action = Action::unblock;
    if (Navigator *navigator = Navigator::of(this))
        navigator->closeOverlay(this, int(action));
}

// Once m_loadingBlockState is false, m_blockedByMe must hold a value, so callers set both before
// they call this.
void UserMenuSheet::showBlockState()
{
    const ColorScheme &c = AppTheme::current().scheme();
    m_block->setLoading(m_loadingBlockState);
    m_block->setEnabled(!m_loadingBlockState);
    if (m_loadingBlockState) {
        m_block->setText(QStringLiteral("Загрузка..."));
        m_block->setColor({});
    } else if (*m_blockedByMe) {
        m_block->setText(QStringLiteral("Разблокировать"));
        m_block->setIcon(MaterialIcons::lockOpen);
        m_block->setColor(c.error);
    } else {
        m_block->setText(QStringLiteral("Заблокировать пользователя"));
        m_block->setIcon(MaterialIcons::block);
        m_block->setColor({});
    }
}

QCoro::Task<void> UserMenuSheet::loadBlockState(qint64 userId)
{
    // Taken before the wait, since the sheet can be closed and deleted while the request runs. No
    // member may be touched after it until the guard is checked.
    const LifeGuard guard(this);
    // getProfile answers an empty object for any failure and any answer
    // that is no object: the entry then offers a block.
    const QJsonObject profile = co_await m_context.api().getProfile(userId);
    if (!guard.alive())
        co_return;
    m_blockedByMe = json::isTrue(profile.value(QLatin1String("is_blocked_by_me")));
    m_loadingBlockState = false;
    showBlockState();
}
