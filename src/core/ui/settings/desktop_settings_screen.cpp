#include "core/ui/settings/desktop_settings_screen.h"

#include "core/app/app_settings_provider.h"
#include "core/app/locale_provider.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/settings/desktop_settings_screen_view.h"
#include "core/ui/widgets/top_app_bar.h"

#include <QVBoxLayout>

DesktopSettingsScreen::DesktopSettingsScreen(QWidget *parent)
    : QWidget(parent)
    , m_bar(new TopAppBar(QString(), this))
{
    setObjectName(QStringLiteral("DesktopSettingsScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    m_view = new DesktopSettingsScreenView(this);
    layout->addWidget(m_view, 1);
    connect(&LocaleProvider::instance(), &LocaleProvider::changed, this, &DesktopSettingsScreen::retranslate);
    retranslate();
}

void DesktopSettingsScreen::retranslate()
{
    m_bar->setTitle(LocaleProvider::instance().translate(QStringLiteral("desktop_header")));
}

void DesktopSettingsScreen::resetPanels()
{
    AppSettingsProvider::instance().update({ .sidebarWidth = AppSettingsProvider::kDefaultSidebarWidth,
        .chatListWidth = AppSettingsProvider::kDefaultChatListWidth,
        .isChatListCollapsed = false });
    showSnack(this, LocaleProvider::instance().translate(QStringLiteral("reset_panels_success")));
}
