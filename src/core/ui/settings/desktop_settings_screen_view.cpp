/*
 * Gives the desktop settings page its values, texts and operations straight from the context. It
 * keeps no copy of the settings, so a getter reflects what the provider holds at that moment.
 * Changes of settings and of language are both forwarded as changed().
 */
#include "core/ui/settings/desktop_settings_screen_view.h"

#include "core/app/app_context.h"
#include "core/app/app_settings_provider.h"
#include "core/app/locale_provider.h"

DesktopSettingsScreenView::DesktopSettingsScreenView(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
    connect(&context.appSettings(), &AppSettingsProvider::changed, this, &DesktopSettingsScreenView::changed);
    connect(&context.locale(), &LocaleProvider::changed, this, &DesktopSettingsScreenView::changed);
}

bool DesktopSettingsScreenView::sendWithEnter() const
{
    return m_context.appSettings().sendWithEnter();
}

bool DesktopSettingsScreenView::swapPanels() const
{
    return m_context.appSettings().swapPanels();
}

QString DesktopSettingsScreenView::text(const QString &key) const
{
    return m_context.locale().translate(key);
}

void DesktopSettingsScreenView::setSendWithEnter(bool on)
{
    // The initializer names one field; the others keep the defaults of the update's type.
    m_context.appSettings().update({ .sendWithEnter = on });
}

void DesktopSettingsScreenView::setSwapPanels(bool on)
{
    m_context.appSettings().update({ .swapPanels = on });
}

void DesktopSettingsScreenView::resetPanels()
{
    // The three values go in one update. The message follows it, so an exception from the update
    // leaves the success unannounced.
    m_context.appSettings().update({ .sidebarWidth = AppSettingsProvider::kDefaultSidebarWidth,
        .chatListWidth = AppSettingsProvider::kDefaultChatListWidth,
        .isChatListCollapsed = false });
    Q_EMIT snack(text(QStringLiteral("reset_panels_success")));
}
