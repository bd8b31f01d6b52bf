/*
 * Builds the message without sending it; that is left to the caller.
 */
#include "platform/freedesktop_call.h"

QDBusMessage freedesktopCall(const QString &service, const QString &method, const QVariantList &arguments)
{
    // replace() changes its string in place, hence the copy.
    const QString path = QLatin1Char('/') + QString(service).replace(QLatin1Char('.'), QLatin1Char('/'));
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, service, method);
    message.setArguments(arguments);
    return message;
}
