// Paths of uploads: POST "/upload" keeps the multipart field "file" in memory
// and answers its "file_url", which GET "/uploads/<name>" serves. The chunked
// upload ("/upload/init", "/upload/status", "/upload/chunk",
// "/upload/complete") assembles its file the same way; a chunk is taken only
// at the offset the server holds, and the complete step keeps whatever
// arrived, as a lax server would, so that a client skipping bytes shows in
// the served file.
#include "server/multipart_field.h"
#include "server/test_routes.h"
#include "server/test_server.h"

#include <QHash>
#include <QRegularExpression>

#include <memory>
#include <optional>

namespace {

// An upload between its init and its complete step. The bytes received so far form one run from
// offset 0, so the length of `data` is also the offset the next chunk must start at, and no
// separate counter has to be kept in step with it.
struct ChunkedUpload
{
    qint64 owner = 0;
    QString fileName;
    qint64 totalSize = 0;
    QByteArray data;
};

// Characters outside the pattern, slashes and spaces among them, become underscores: with no file
// kept yet, "my photo.png" gives "1_my_photo.png". The number is one more than the files held, so
// the count must be taken before the insert.
QString storedName(qsizetype count, QString fileName)
{
    fileName.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    return QStringLiteral("%1_%2").arg(count + 1).arg(fileName);
}

} // namespace

// Gives nullopt, with nothing stored, when the body has no "file" part. Otherwise returns the path
// at which the GET route below finds the bytes, so the prefix here and that route's pattern must
// stay in step.
std::optional<QString> keepUploadedFile(TestServer &server, const TestRequest &request)
{
    const std::optional<FilePart> file = multipartField(request.header("Content-Type"), request.body, "file");
    if (!file)
        return std::nullopt;
    QHash<QString, QByteArray> &files = server.uploadedFiles();
    const QString name = storedName(files.size(), file->fileName);
    files.insert(name, file->data);
    return QStringLiteral("/uploads/") + name;
}

void registerUploadRoutes(TestServer &server)
{
    QHash<QString, QByteArray> *files = &server.uploadedFiles();

    server.route("POST", QStringLiteral("/upload"), TestAccess::User, [&server](const TestRequest &request) {
        const std::optional<QString> address = keepUploadedFile(server, request);
        if (!address)
            return TestResponse::error(400, QStringLiteral("file_required"));
        return TestResponse::json(QJsonObject { { QStringLiteral("file_url"), *address } });
    });

    server.route(
        "GET", QStringLiteral("/uploads/<name>"), TestAccess::Public, [files](const TestRequest &request) {
            const auto it = files->constFind(request.args.at(0));
            if (it == files->constEnd())
                return TestResponse::error(404, QStringLiteral("not_found"));
            return TestResponse::raw(200, *it, "application/octet-stream");
        });

    // Owned jointly by the handlers that capture them, as they are needed after this function
    // returns. A capture copies the pointer, not the hash, so the four chunked routes work on one
    // set of uploads.
    auto uploads = std::make_shared<QHash<QString, ChunkedUpload>>();
    auto nextId = std::make_shared<qint64>(0);
    // The upload of the request's "upload_id" when the caller started it.
    auto findUpload = [uploads](const TestRequest &request, const QString &id) -> ChunkedUpload * {
        const auto it = uploads->find(id);
        // Someone else's upload looks the same as an unknown id, and the callers answer 404 to
        // both. The pointer returned leads into the hash, so it must be used before an entry is
        // added or removed.
        if (it == uploads->end() || it->owner != request.userId.value_or(-1))
            return nullptr;
        return &*it;
    };

    server.route("POST", QStringLiteral("/upload/init"), TestAccess::User,
        [uploads, nextId](const TestRequest &request) {
            const QJsonObject body = request.json();
            const QJsonValue size = body.value(QStringLiteral("total_size"));
            const QString fileName = body.value(QStringLiteral("filename")).toString();
            // The size must be a JSON number: 10 passes, the text "10" does not. Zero is accepted,
            // and then nothing but empty chunks fits.
            if (fileName.isEmpty() || !size.isDouble() || size.toDouble() < 0)
                return TestResponse::error(400, QStringLiteral("bad_request"));
            // Incremented before use, so the ids start at "up1". The counter does not depend on
            // the hash's size, so finishing an upload frees no id for reuse.
            const QString id = QStringLiteral("up%1").arg(++*nextId);
            uploads->insert(id, ChunkedUpload { *request.userId, fileName, qint64(size.toDouble()), {} });
            return TestResponse::json(QJsonObject {
                { QStringLiteral("status"), QStringLiteral("success") },
                { QStringLiteral("upload_id"), id },
            });
        });

    server.route(
        "GET", QStringLiteral("/upload/status"), TestAccess::User, [findUpload](const TestRequest &request) {
            const ChunkedUpload *upload
                = findUpload(request, request.query.queryItemValue(QStringLiteral("upload_id")));
            if (!upload)
                return TestResponse::error(404, QStringLiteral("upload_not_found"));
            return TestResponse::json(QJsonObject {
                { QStringLiteral("status"), QStringLiteral("success") },
                { QStringLiteral("offset"), qint64(upload->data.size()) },
            });
        });

    server.route(
        "POST", QStringLiteral("/upload/chunk"), TestAccess::User, [findUpload](const TestRequest &request) {
            const QByteArray contentType = request.header("Content-Type");
            const std::optional<FilePart> id = multipartField(contentType, request.body, "upload_id");
            const std::optional<FilePart> offset = multipartField(contentType, request.body, "offset");
            const std::optional<FilePart> file = multipartField(contentType, request.body, "file");
            if (!id || !offset || !file)
                return TestResponse::error(400, QStringLiteral("bad_request"));
            ChunkedUpload *upload = findUpload(request, QString::fromUtf8(id->data));
            if (!upload)
                return TestResponse::error(404, QStringLiteral("upload_not_found"));
            bool isNumber = false;
            const qint64 at = offset->data.toLongLong(&isNumber);
            const qint64 held = upload->data.size();
            // With 10 bytes held, a chunk at 10 is taken, while one at 0 (a repeat) or 20 (a gap)
            // gets 409, as does text that is no number. The answer carries the held length, from
            // which the client can go on.
            if (!isNumber || at != held)
                return TestResponse::error(409, QStringLiteral("offset_mismatch"),
                    QJsonObject { { QStringLiteral("offset"), held } });
            // Checked before appending, so a refused chunk leaves the upload as it was. For a
            // total of 10 with 6 held, 4 more bytes fit exactly and 5 are refused.
            if (held + file->data.size() > upload->totalSize)
                return TestResponse::error(400, QStringLiteral("chunk_past_end"));
            upload->data.append(file->data);
            return TestResponse::json(QJsonObject {
                { QStringLiteral("status"), QStringLiteral("success") },
                { QStringLiteral("offset"), qint64(upload->data.size()) },
            });
        });

    server.route("POST", QStringLiteral("/upload/complete"), TestAccess::User,
        [uploads, files, findUpload](const TestRequest &request) {
            const QString id = request.json().value(QStringLiteral("upload_id")).toString();
            const ChunkedUpload *upload = findUpload(request, id);
            if (!upload)
                return TestResponse::error(404, QStringLiteral("upload_not_found"));
            // `upload` points into `uploads`, so its name and data are read before remove()
            // destroys the entry. After that the id is unknown, and completing it again answers
            // 404.
            const QString name = storedName(files->size(), upload->fileName);
            files->insert(name, upload->data);
            uploads->remove(id);
            return TestResponse::json(QJsonObject {
                { QStringLiteral("status"), QStringLiteral("success") },
                { QStringLiteral("file_url"), QStringLiteral("/uploads/") + name },
            });
        });
}
