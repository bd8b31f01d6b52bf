/*
 * Turns a public key given in one of several text or JSON shapes into raw bytes, and shortens a
 * key's hash to a fingerprint. parseKeyBytes tries the shapes in a fixed order, lists first, then
 * hex, then base64, because some texts fit more than one.
 */
#include "security/key_format.h"

#include "core/net/json_util.h"
#include "security/crypto/crypto_util.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>

namespace {

constexpr int kFingerprintLength = 12;

// Dart-style byte lists keep the low eight bits of each element.
char byteOf(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    // The mask wraps values: 300 gives 44 and -1 gives 255. The empty piece after a trailing comma
    // counts as 0.
    return ok ? char(value & 0xFF) : '\0';
}

QByteArray bytesOfList(const QJsonArray &list)
{
    QByteArray out;
    out.reserve(list.size());
    for (const QJsonValue &element : list)
        out.append(byteOf(json::toText(element)));
    return out;
}

std::optional<QByteArray> nonEmpty(QByteArray bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace

QString keyFingerprint(QByteArrayView keyBytes)
{
    return crypto::sha256Hex(keyBytes).left(kFingerprintLength);
}

std::optional<QByteArray> parseKeyBytes(const QJsonValue &value)
{
    if (value.isArray())
        return nonEmpty(bytesOfList(value.toArray()));
    if (!value.isString())
        return std::nullopt;

    const QString text = value.toString().trimmed();
    if (text.startsWith(QLatin1Char('['))) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && document.isArray())
            return nonEmpty(bytesOfList(document.array()));
    }
    // Also catches bracketed text that failed as JSON: "[1,2" loses its bracket and gives the
    // bytes 1 and 2.
    if (text.contains(QLatin1Char(','))) {
        QString inner = text;
        inner.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        QByteArray out;
        for (const QString &piece : inner.split(QLatin1Char(',')))
            out.append(byteOf(piece));
        return nonEmpty(out);
    }
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]+$"));
    // Must come before base64: 64 hex digits are valid base64 too and would decode to 48 bytes
    // instead of 32.
    if (text.size() == 64 && hex.match(text).hasMatch())
        return QByteArray::fromHex(text.toLatin1());
    if (auto decoded = crypto::decodeBase64Strict(text))
        return nonEmpty(*decoded);
    return std::nullopt;
}
