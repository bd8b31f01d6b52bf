#include "core/app/app_version.h"

#include <QCoreApplication>
#include <QVariant>

namespace {
// Qt keeps a version but no build number: the build number rides on the
// application object as a property.
constexpr char kBuildNumberProperty[] = "velmoraBuildNumber";
} // namespace

void applyBuiltInVersion()
{
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_APP_VERSION));
    if (QCoreApplication *application = QCoreApplication::instance())
        application->setProperty(kBuildNumberProperty, QStringLiteral(VELMORA_BUILD_NUMBER));
}

std::optional<AppVersion> applicationVersion()
{
    const QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return std::nullopt;
    AppVersion result { QCoreApplication::applicationVersion(),
        application->property(kBuildNumberProperty).toString() };
    if (result.version.isEmpty() || result.buildNumber.isEmpty())
        return std::nullopt;
    return result;
}
