/*
 * Builds the one-line text of a failed group key match once, as the exception's UTF-8 what(), and
 * decodes text() from it.
 */
#include "security/group_key_desync_exception.h"

namespace {

QString textForm(const QString &expected, const std::optional<QString> &actual, const QString &message)
{
    return QStringLiteral("GroupKeyDesyncException: ") + message + QStringLiteral(" (Ожидался: ") + expected
        + QStringLiteral(", Актуальный: ") + actual.value_or(QStringLiteral("null")) + QLatin1Char(')');
}

} // namespace

// The base is initialised before the members, so textForm reads all three strings before they are
// moved from.
GroupKeyDesyncException::GroupKeyDesyncException(
    QString expected, std::optional<QString> actual, QString message)
    : std::runtime_error(textForm(expected, actual, message).toStdString())
    , m_expected(std::move(expected))
    , m_actual(std::move(actual))
    , m_message(std::move(message))
{ }

QString GroupKeyDesyncException::text() const
{
    return QString::fromUtf8(what());
}
