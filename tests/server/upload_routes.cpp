// Paths of uploads: POST "/upload" keeps the multipart field "file" in memory
// and answers its "file_url", which GET "/uploads/<name>" serves.
#include "server/test_routes.h"
#include "server/test_server.h"

#include <QHash>
#include <QRegularExpression>

#include <memory>
#include <optional>

namespace {

struct FilePart
{
    QString fileName;
    QByteArray data;
};

// The part named `field` of a multipart/form-data body.
std::optional<FilePart> multipartField(
    const QByteArray &contentType, const QByteArray &body, const QByteArray &field)
{
    static const QRegularExpression boundaryRule(QStringLiteral("boundary=\"?([^\";]+)\"?"));
    const QRegularExpressionMatch match = boundaryRule.match(QString::fromLatin1(contentType));
    if (!match.hasMatch())
        return std::nullopt;
    const QByteArray delimiter = "--" + match.captured(1).toLatin1();
    static const QRegularExpression nameRule(QStringLiteral("[; ]name=\"([^\"]*)\""));
    static const QRegularExpression fileNameRule(QStringLiteral("filename=\"([^\"]*)\""));

    qsizetype at = body.indexOf(delimiter);
    while (at >= 0) {
        const qsizetype partStart = at + delimiter.size() + 2; // past the line break
        const qsizetype next = body.indexOf(delimiter, partStart);
        if (next < 0)
            break;
        const QByteArray part = body.mid(partStart, next - partStart - 2); // less the line break
        const qsizetype headerEnd = part.indexOf("\r\n\r\n");
        if (headerEnd >= 0) {
            const QString headers = QString::fromUtf8(part.left(headerEnd));
            const QRegularExpressionMatch name = nameRule.match(headers);
            if (name.hasMatch() && name.captured(1).toLatin1() == field)
                return FilePart { fileNameRule.match(headers).captured(1), part.mid(headerEnd + 4) };
        }
        at = next;
    }
    return std::nullopt;
}

} // namespace

void registerUploadRoutes(TestServer &server)
{
    auto files = std::make_shared<QHash<QString, QByteArray>>();

    server.route("POST", QStringLiteral("/upload"), TestAccess::User, [files](const TestRequest &request) {
        const std::optional<FilePart> file
            = multipartField(request.header("Content-Type"), request.body, "file");
        if (!file)
            return TestResponse::error(400, QStringLiteral("file_required"));
        QString safeName = file->fileName;
        safeName.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
        const QString name = QStringLiteral("%1_%2").arg(files->size() + 1).arg(safeName);
        files->insert(name, file->data);
        return TestResponse::json(
            QJsonObject { { QStringLiteral("file_url"), QStringLiteral("/uploads/") + name } });
    });

    server.route(
        "GET", QStringLiteral("/uploads/<name>"), TestAccess::Public, [files](const TestRequest &request) {
            const auto it = files->constFind(request.args.at(0));
            if (it == files->constEnd())
                return TestResponse::error(404, QStringLiteral("not_found"));
            return TestResponse::raw(200, *it, "application/octet-stream");
        });
}
