/*
 * Joins the message and both fingerprints into one text for std::runtime_error and keeps the parts
 * for the getters.
 */
#include "security/key_desync_exception.h"

namespace {

QString textForm(const QString &expected, const QString &received, const QString &message)
{
    return QStringLiteral("KeyDesyncException: ") + message + QStringLiteral(" (Ожидался: ") + expected
        + QStringLiteral(", Получен: ") + received + QLatin1Char(')');
}

} // namespace

// The base class is initialised first, so textForm reads the arguments before they are moved into
// the members.
KeyDesyncException::KeyDesyncException(QString expected, QString received, QString message)
    : std::runtime_error(textForm(expected, received, message).toStdString())
    , m_expected(std::move(expected))
    , m_received(std::move(received))
    , m_message(std::move(message))
{ }

QString KeyDesyncException::text() const
{
    return QString::fromUtf8(what());
}
