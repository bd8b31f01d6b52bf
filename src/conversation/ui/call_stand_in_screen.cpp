/*
 * Lays out a placeholder page from the call arguments: a top bar with the peer's name, then a
 * label for the kind of call. The arguments are stored and nothing is started from them.
 */
#include "conversation/ui/call_stand_in_screen.h"

#include "core/app/core_routes.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/themed_label.h"
#include "core/ui/widgets/top_app_bar.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

CallStandInScreen::CallStandInScreen(CallScreenArguments arguments, QWidget *parent)
    : QWidget(parent)
    , m_arguments(std::move(arguments))
{
    setObjectName(QString(CallRoute::name));
    const AppTheme &theme = AppTheme::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new TopAppBar(m_arguments.peerName, this));
    QLabel *kind = themedLabel(
        m_arguments.isVideo ? QStringLiteral("Видеозвонок") : QStringLiteral("Голосовой звонок"),
        theme.text().titleMedium, theme.scheme().onSurfaceVariant, this);
    kind->setObjectName(QStringLiteral("callKind"));
    kind->setAlignment(Qt::AlignCenter);
    // The spare height is split 1 to 2 around the label: of 600 px left over, 200 go above it and
    // 400 below.
    column->addStretch(1);
    column->addWidget(kind);
    column->addStretch(2);
}

void CallStandInScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppTheme::current().pageBackground());
}
