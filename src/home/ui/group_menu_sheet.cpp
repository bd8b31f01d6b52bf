/*
 * Builds the menu of one group or channel and turns a click on an entry into the result of the
 * overlay. The constructor reads the name and avatar from the JSON once, puts the header on top
 * and adds the entries through addEntry(), which gives each row a callback holding its Action. The
 * caller learns the choice from the int passed to closeOverlay() and does the work itself.
 */
#include "home/ui/group_menu_sheet.h"

#include "core/app/app_context.h"
#include "core/net/api_client.h"
#include "core/net/json_util.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "home/ui/chat_menu_header.h"
#include "home/ui/chat_menu_row.h"

#include <QVBoxLayout>

GroupMenuSheet::GroupMenuSheet(AppContext &context, const QJsonObject &group, bool isChannel, bool muted)
{
    setObjectName(QStringLiteral("groupMenuSheet"));
    const QString name = json::toText(group.value(QLatin1String("name")));
    const QString avatar
        = context.api().normalizeMediaUrl(json::toText(group.value(QLatin1String("avatar_url"))));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 12);
    m_column->setSpacing(0);
    m_column->addWidget(new ChatMenuHeader(context, name, avatar,
        isChannel ? QStringLiteral("Канал") : QStringLiteral("Группа"),
        isChannel ? MaterialIcons::campaign : MaterialIcons::group, this));
    m_column->addSpacing(6);

    // The entry offers the opposite of the current state but returns Action::mute either way, so
    // the receiver must know whether to mute or unmute.
    addEntry(QStringLiteral("muteEntry"), muted ? MaterialIcons::notifications : MaterialIcons::notificationsOff,
        muted ? QStringLiteral("Включить звук") : QStringLiteral("Без звука"), Action::mute);
    addEntry(QStringLiteral("settingsEntry"), MaterialIcons::settings, QStringLiteral("Настройки"),
        Action::settings);
    addEntry(QStringLiteral("foldersEntry"), MaterialIcons::createNewFolder, QStringLiteral("Добавить в папку"),
        Action::folders);
    addEntry(QStringLiteral("leaveEntry"), MaterialIcons::exitToApp,
        isChannel ? QStringLiteral("Покинуть канал") : QStringLiteral("Покинуть группу"), Action::leave, true);
}

void GroupMenuSheet::addEntry(const QString &name, char16_t icon, const QString &text, Action action, bool danger)
{
    auto *row = new ChatMenuRow(
        icon, text,
        [this, action] {
            // The navigator is looked up at the click, since the sheet is built without a parent
            // and is not yet in an overlay then. Without a navigator the click does nothing.
            if (Navigator *navigator = Navigator::of(this))
                navigator->closeOverlay(this, int(action));
        },
        this);
    row->setObjectName(name);
    // Only the leave entry asks for this look.
    if (danger) {
        row->setColor(AppTheme::current().scheme().error);
        row->setBold(true);
    }
    m_column->addWidget(row);
}
