// Operations of media uploads.
#include "core/net/api_client.h"

#include <QJsonObject>

QCoro::Task<std::optional<QString>> ApiClient::uploadFile(QString localPath)
{
    // Callers show their own failure; a line here would only repeat it, and
    // the path may name what the user sends.
    try {
        ApiUpload upload;
        upload.filePath = localPath; // streamed from disk by the multipart body
        const QJsonValue answer = co_await this->upload(QStringLiteral("/upload"), std::move(upload));
        // An answer without an address is no upload: sending it on would post
        // a media message that points nowhere. A number is no address either.
        const QJsonValue fileUrl = answer.toObject().value(QLatin1StringView("file_url"));
        const QString address = fileUrl.toString();
        if (fileUrl.isString() && !address.isEmpty())
            co_return normalizeMediaUrl(address);
    } catch (...) { }
    co_return std::nullopt;
}
