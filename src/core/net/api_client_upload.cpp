// Operations of media uploads.
#include "core/net/api_client.h"

#include "core/core_log.h"
#include "core/net/json_util.h"

#include <QDebug>

QCoro::Task<std::optional<QString>> ApiClient::uploadFile(QString localPath)
{
    try {
        ApiUpload upload;
        upload.filePath = localPath;
        const QJsonValue answer = co_await this->upload(QStringLiteral("/upload"), std::move(upload));
        const QString address = json::textOr(answer.toObject(), QLatin1StringView("file_url"));
        if (!address.isEmpty())
            co_return normalizeMediaUrl(address);
        qCWarning(lcCore, "ApiClient: the upload answer names no \"file_url\"");
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "ApiClient: the upload failed:" << e.what();
    }
    co_return std::nullopt;
}
