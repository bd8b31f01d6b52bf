// Operations of media uploads.
#include "core/net/api_client.h"

#include <QJsonObject>
#include <QUrl>

QCoro::Task<std::optional<QString>> ApiClient::uploadFile(QString localPath)
{
    // Callers show their own failure; a line here would only repeat it, and
    // the path may name what the user sends.
    try {
        ApiUpload upload;
        upload.filePath = localPath; // streamed from disk by the multipart body
        const QJsonValue answer = co_await this->upload(QStringLiteral("/upload"), std::move(upload));
        // An answer without an address is no upload: sending it on would post
        // a media message that points nowhere.
        co_return uploadedFileUrl(answer);
    } catch (...) { }
    co_return std::nullopt;
}

std::optional<QString> ApiClient::uploadedFileUrl(const QJsonValue &answer) const
{
    // What is taken here goes into messages that every member's client
    // fetches and opens: nothing but a web address may pass.
    const QJsonValue fileUrl = answer.toObject().value(QLatin1StringView("file_url"));
    if (!fileUrl.isString())
        return std::nullopt;
    const QString address = normalizeMediaUrl(fileUrl.toString().trimmed());
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty())
        return std::nullopt;
    return address;
}
