#include "profile/ui/settings_screen_view.h"

#include "core/app/app_context.h"
#include "core/app/locale_provider.h"

SettingsScreenView::SettingsScreenView(
    AppContext &context, qint64 myId, QString myName, std::function<void()> onLogout, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_myId(myId)
    , m_myName(std::move(myName))
    , m_onLogout(std::move(onLogout))
{
    connect(&context.locale(), &LocaleProvider::changed, this, &SettingsScreenView::changed);
}

QString SettingsScreenView::text(const QString &key) const
{
    return m_context.locale().translate(key);
}
