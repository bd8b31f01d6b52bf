/*
 * Builds the page as one column: an app bar with the room's name over a centred text.
 */
#include "rooms/ui/room_page.h"

#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/top_app_bar.h"

#include <QLabel>
#include <QVBoxLayout>

RoomPage::RoomPage(RoomMember me, RoomScreenArguments arguments, const QString &layoutName, QWidget *parent)
    : QWidget(parent)
    , m_me(std::move(me))
    , m_arguments(std::move(arguments))
{
    setObjectName(layoutName);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Read from the member, because the parameter has been moved from by now.
    column->addWidget(new TopAppBar(m_arguments.roomName, this));
    auto *text = new QLabel(QStringLiteral("Интерактивная комната группы"), this);
    text->setObjectName(QStringLiteral("roomText"));
    text->setAlignment(Qt::AlignCenter);
    text->setFont(AppTheme::font(AppTheme::current().text().bodyLarge));
    // Stretch 1 gives the text the height the bar leaves over.
    column->addWidget(text, 1);
}
