#include "security/ui/status_screen.h"

#include "security/ui/status_screen_view.h"

#include <QVBoxLayout>

StatusScreen::StatusScreen(StatusType type, std::optional<QString> reason, std::optional<QString> until,
    std::optional<QString> updateUrl, QWidget *parent)
    : QWidget(parent)
    , m_type(type)
    , m_reason(std::move(reason))
    , m_until(std::move(until))
    , m_updateUrl(std::move(updateUrl))
{
    setObjectName(QStringLiteral("StatusScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new StatusScreenView(this);
    layout->addWidget(m_view);
}
