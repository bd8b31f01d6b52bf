#include "security/ui/status_screen.h"

#include "security/ui/status_screen_view.h"

#include <QVBoxLayout>

StatusScreen::StatusScreen(AppContext &context, StatusScreenArguments arguments, QWidget *parent)
    : QWidget(parent)
    , m_type(arguments.type)
    , m_reason(std::move(arguments.reason))
    , m_until(std::move(arguments.until))
    , m_updateUrl(std::move(arguments.updateUrl))
{
    setObjectName(QStringLiteral("StatusScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new StatusScreenView(context, this);
    layout->addWidget(m_view);
}
