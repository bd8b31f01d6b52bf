// Operations of the user's own profile: the personal data, the avatar and
// banner pictures, and deleting the account.
#include "core/net/api_client.h"

#include "core/core_log.h"
#include "core/net/json_util.h"

#include <QDebug>

// All four fields are sent every time. A field that should stay as it is has to be passed in too,
// since an empty argument goes out as empty text.
QCoro::Task<QJsonObject> ApiClient::updateProfile(QString username, QString handle, QString bio, QString statusText)
{
    QJsonObject body;
    body.insert(QStringLiteral("username"), username);
    body.insert(QStringLiteral("handle"), handle);
    body.insert(QStringLiteral("bio"), bio);
    body.insert(QStringLiteral("status_text"), statusText);
    co_return co_await postAnsweringErrors(
        QStringLiteral("/update_profile"), body, QStringLiteral("the profile was not saved"));
}

QCoro::Task<QString> ApiClient::updateAvatar(QString localPath)
{
    co_return co_await updatePicture(QStringLiteral("/update_avatar"), localPath, QLatin1StringView("avatar_url"));
}

QCoro::Task<QString> ApiClient::updateBanner(QString localPath)
{
    co_return co_await updatePicture(QStringLiteral("/update_banner"), localPath, QLatin1StringView("banner_url"));
}

// Shared by avatar and banner: path is the server's endpoint, localPath the file to send, and
// field the key under which the answer holds the new address. A failed upload gives an empty
// string.
QCoro::Task<QString> ApiClient::updatePicture(QString path, QString localPath, QLatin1StringView field)
{
    // The page keeps the old picture and says nothing on a failure; the path
    // names the user's own file, so it stays out of the log.
    try {
        ApiUpload upload;
        upload.filePath = localPath;
        // The this-> is needed because the local variable upload hides the method of the same
        // name.
        const QJsonValue answer = co_await this->upload(path, std::move(upload));
        // An answer without the field does not throw: value() is then undefined, and the result is
        // made from whatever text toText gives for it, with no log line.
        co_return normalizeMediaUrl(json::toText(answer.toObject().value(field)));
    } catch (const std::exception &e) {
        // The logged path is the endpoint, not localPath.
        qCWarning(lcCore).noquote() << "ApiClient:" << path << "failed:" << QString::fromUtf8(e.what());
    }
    co_return QString();
}

QCoro::Task<void> ApiClient::deleteAvatar()
{
    co_await deletePicture(QStringLiteral("/delete_avatar"), QStringLiteral("the avatar"));
}

QCoro::Task<void> ApiClient::deleteBanner()
{
    co_await deletePicture(QStringLiteral("/delete_banner"), QStringLiteral("the banner"));
}

// Logs and then throws again, so a caller of deleteAvatar or deleteBanner has to handle the
// failure, unlike with updatePicture. The text in what serves only the log line.
QCoro::Task<void> ApiClient::deletePicture(QString path, QString what)
{
    try {
        co_await post(path);
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "ApiClient: Error:" << what << "was not deleted:"
                                    << QString::fromUtf8(e.what());
        // A bare throw passes on the original exception, so an ApiError keeps its status and body
        // for the caller.
        throw;
    }
}

// False does not prove that the account still exists: a time-out also ends here, and the server
// may have carried the request out by then.
QCoro::Task<bool> ApiClient::deleteAccount()
{
    try {
        co_await post(QStringLiteral("/delete_account"));
        co_return true;
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "ApiClient: Error: the account was not deleted:"
                                    << QString::fromUtf8(e.what());
    }
    co_return false;
}
