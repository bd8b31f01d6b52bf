// A client that does nothing but one resumable upload, with preferences of
// its own: the test kills it in the middle and runs it again.
//
//   media_upload_client <server origin> <login token> <preferences file> <file>
//
// Prints the served address and exits 0, or exits 1 when the upload gave none.
#include "core/async/system_clock.h"
#include "core/net/api_client.h"
#include "core/net/server_config.h"
#include "core/session/session.h"
#include "media/resumable_upload.h"
#include "platform/secure_store.h"
#include "platform/settings_preferences.h"

#include <QCoreApplication>
#include <QUrl>

#include <cstdio>

namespace {

QCoro::Task<void> uploadOnce(ResumableUpload &uploads, QString path)
{
    // Made apart from the co_await: g++ 12 mishandles temporaries inside one.
    ResumableUpload::Progress noProgress;
    ResumableUpload::ShouldStop neverStop;
    const std::optional<QString> address
        = co_await uploads.upload(std::move(path), std::move(noProgress), std::move(neverStop));
    if (address)
        std::printf("%s\n", qPrintable(*address));
    std::fflush(stdout);
    QCoreApplication::exit(address ? 0 : 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: media_upload_client <origin> <token> <preferences file> <file>\n");
        return 2;
    }
    SettingsPreferences preferences(args.at(3));
    MemorySecureStore secure;
    secure.put(QString(Session::kTokenKey), args.at(2));
    SystemClock clock;
    ApiClient api(ServerConfig::forOrigin(QUrl(args.at(1))), preferences, secure, clock);
    ResumableUpload uploads(api, preferences);
    QCoro::Task<void> run = uploadOnce(uploads, args.at(4));
    return app.exec();
}
