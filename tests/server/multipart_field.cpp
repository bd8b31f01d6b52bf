/*
 * Finds one named part by walking the body from delimiter to delimiter, and gives nothing when the
 * boundary or the field is missing.
 */
#include "server/multipart_field.h"

#include <QRegularExpression>

std::optional<FilePart> multipartField(const QByteArray &contentType, const QByteArray &body, const QByteArray &field)
{
    static const QRegularExpression boundaryRule(QStringLiteral("boundary=\"?([^\";]+)\"?"));
    const QRegularExpressionMatch match = boundaryRule.match(QString::fromLatin1(contentType));
    if (!match.hasMatch())
        return std::nullopt;
    const QByteArray delimiter = "--" + match.captured(1).toLatin1();
    // The leading semicolon or space keeps this from matching inside "filename=".
    static const QRegularExpression nameRule(QStringLiteral("[; ]name=\"([^\"]*)\""));
    static const QRegularExpression fileNameRule(QStringLiteral("filename=\"([^\"]*)\""));

    qsizetype at = body.indexOf(delimiter);
    while (at >= 0) {
        const qsizetype partStart = at + delimiter.size() + 2; // past the line break
        const qsizetype next = body.indexOf(delimiter, partStart);
        // No further delimiter means the current one closes the body, or the body was cut short;
        // an unfinished part is not returned.
        if (next < 0)
            break;
        const QByteArray part = body.mid(partStart, next - partStart - 2); // less the line break
        const qsizetype headerEnd = part.indexOf("\r\n\r\n");
        if (headerEnd >= 0) {
            const QString headers = QString::fromUtf8(part.left(headerEnd));
            const QRegularExpressionMatch name = nameRule.match(headers);
            // The first part with the name wins. The 4 skips the blank line after the headers; a
            // part without a filename gives an empty one.
            if (name.hasMatch() && name.captured(1).toLatin1() == field)
                return FilePart { fileNameRule.match(headers).captured(1), part.mid(headerEnd + 4) };
        }
        at = next;
    }
    return std::nullopt;
}
