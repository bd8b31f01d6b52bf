// Media files and web pages outside "/api", for the caches, the players and
// the link previews:
//   GET "/media/<name>"     pictures (PNG 400 x 200, JPEG), a damaged
//                           picture, a Lottie sticker and a damaged one, a
//                           short video (served with ranges), a PDF file and
//                           a shell script; "/media/slow.png" answers after
//                           the query's "ms" (default 1500)
//   GET "/pages/<name>"     "article" (meta tags), "plain" (none), "stall"
//                           (never answered), "huge" (3 MiB, tags at its end),
//                           "picture" (an image, not a page)
//   GET "/pages/redirect/<n>"  n redirects, then "article"
#include "server/test_routes.h"
#include "server/test_server.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

namespace {

// Draws a plain picture whose top left quarter is white, so a flipped or wrongly cropped copy can
// be told from the original. Encoding at request time means no picture files have to be kept.
QByteArray encodedPicture(const char *format, QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(0, 0), size / 2), Qt::white);
    // The painter has to let go of the image before it is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A square that turns once a second, 140 x 140.
const char kLottie[] = R"({"v":"5.7.4","fr":30,"ip":0,"op":30,"w":140,"h":140,"nm":"spin","ddd":0,"assets":[],
"layers":[{"ddd":0,"ind":1,"ty":4,"nm":"box","sr":1,"ks":{"o":{"a":0,"k":100},
"r":{"a":1,"k":[{"t":0,"s":[0],"i":{"x":[0.5],"y":[0.5]},"o":{"x":[0.5],"y":[0.5]}},{"t":30,"s":[360]}]},
"p":{"a":0,"k":[70,70,0]},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}},"ao":0,
"shapes":[{"ty":"gr","it":[{"ty":"rc","d":1,"s":{"a":0,"k":[80,80]},"p":{"a":0,"k":[0,0]},"r":{"a":0,"k":12}},
{"ty":"fl","c":{"a":0,"k":[0.4,0.2,0.9,1]},"o":{"a":0,"k":100},"r":1},
{"ty":"tr","p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0},"o":{"a":0,"k":100}}]}],
"ip":0,"op":30,"st":0,"bm":0}]})";

// An unreadable path gives empty bytes, not an error; ranged then answers 200 with an empty body.
QByteArray resourceBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers "Range: bytes=a-b" with 206 and the slice, as players seeking over
// HTTP need; a whole answer otherwise.
TestResponse ranged(const TestRequest &request, const QByteArray &data, const QByteArray &type)
{
    // Either number may be missing. A list of several ranges does not match and gets the whole
    // file with 200, which HTTP allows.
    static const QRegularExpression rangeRule(QStringLiteral("^bytes=(\\d*)-(\\d*)$"));
    const QRegularExpressionMatch match = rangeRule.match(QString::fromLatin1(request.header("Range")));
    TestResponse response = TestResponse::raw(200, data, type);
    response.headers.append(qMakePair(QByteArray("Accept-Ranges"), QByteArray("bytes")));
    if (!match.hasMatch() || data.isEmpty())
        return response;
    const qint64 size = data.size();
    // Minus one marks a missing start, the suffix form. For 1000 bytes, "bytes=200-299" gives
    // first 200 and last 299, and "bytes=200-" gives last 999.
    qint64 first = match.captured(1).isEmpty() ? -1 : match.captured(1).toLongLong();
    qint64 last = match.captured(2).isEmpty() ? size - 1 : match.captured(2).toLongLong();
    // In this form the second number is a count, not a position: "bytes=-100" of 1000 bytes
    // arrives with last 100 and becomes 900 to 999. A count above the size is held at the start of
    // the file.
    if (first < 0) { // a suffix: the last n bytes
        first = qMax<qint64>(0, size - last);
        last = size - 1;
    }
    // An end past the file is cut to the last byte, so "bytes=950-2000" of 1000 bytes sends 50
    // bytes.
    last = qMin(last, size - 1);
    // Reached when the start lies past the end, such as "bytes=1000-" for 1000 bytes, or when the
    // two numbers are reversed.
    if (first > last)
        return TestResponse::raw(416, {}, type);
    response.status = 206;
    // Both ends are inclusive, hence the plus one: 200 to 299 is 100 bytes.
    response.body = data.mid(first, last - first + 1);
    response.headers.append(qMakePair(QByteArray("Content-Range"),
        "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
            + QByteArray::number(size)));
    return response;
}

QByteArray page(const QByteArray &head, const QByteArray &body)
{
    return "<!DOCTYPE html><html><head>" + head + "</head><body>" + body + "</body></html>";
}

} // namespace

// Registers handlers that keep no state and do not capture the server: each answer is built from
// the request alone, so tests may ask in any order and repeat a request.
void registerMediaRoutes(TestServer &server)
{
    server.webRoute("GET", QStringLiteral("/media/<name>"), [](const TestRequest &request) {
        // Names in any letter case, as file systems that ignore it serve them.
        const QString name = request.args.at(0).toLower();
        if (name == QLatin1String("picture.png") || name == QLatin1String("slow.png")) {
            TestResponse response = TestResponse::raw(
                200, encodedPicture("PNG", QSize(400, 200), QColor(30, 90, 200)), "image/png");
            if (name == QLatin1String("slow.png")) {
                // A missing or non-numeric "ms" falls back to 1500; "ms=0" is a valid number and
                // answers without the extra wait.
                bool ok = false;
                const int ms = request.query.queryItemValue(QStringLiteral("ms")).toInt(&ok);
                response.delayMs = ok ? ms : 1500;
            }
            return response;
        }
        if (name == QLatin1String("photo.jpg"))
            return TestResponse::raw(
                200, encodedPicture("JPEG", QSize(300, 300), QColor(200, 60, 40)), "image/jpeg");
        // The first 8 bytes are the real PNG signature and the other 20 are text, which makes up
        // the length of 28. A check of the signature accepts the file and only decoding it fails.
        if (name == QLatin1String("broken.png"))
            return TestResponse::raw(
                200, QByteArray("\x89PNG\r\n\x1a\nnot really a picture", 28), "image/png");
        if (name == QLatin1String("sticker.json"))
            return TestResponse::raw(200, QByteArray(kLottie), "application/json");
        // The JSON stops right after a key, so it fails in parsing, before any animation is built.
        if (name == QLatin1String("broken.json"))
            return TestResponse::raw(
                200, QByteArray(R"({"v":"5.7.4","layers":[{"ty":4,"shapes":)"), "application/json");
        // The one file here served through ranged, since a player asks for slices when it seeks.
        if (name == QLatin1String("clip.mov"))
            return ranged(request, resourceBytes(QStringLiteral(":/test_media/clip.mov")), "video/quicktime");
        if (name == QLatin1String("report.pdf"))
            return TestResponse::raw(200, QByteArray("%PDF-1.4\n% a report\n%%EOF\n"), "application/pdf");
        if (name == QLatin1String("run.sh"))
            return TestResponse::raw(200, QByteArray("#!/bin/sh\necho owned\n"), "text/x-shellscript");
        return TestResponse::error(404, QStringLiteral("not_found"));
    });

    server.webRoute("GET", QStringLiteral("/pages/<name>"), [](const TestRequest &request) {
        const QString name = request.args.at(0);
        // Covers several parser cases at once: a title tag competing with og:title, single and
        // double quotes, entities to decode ("Velmora &amp; friends" reads "Velmora & friends"),
        // non-Latin text in UTF-8, and an image address relative to the server.
        if (name == QLatin1String("article")) {
            return TestResponse::raw(200,
                page("<meta charset=\"utf-8\"><title>Fallback title</title>"
                     "<meta property=\"og:title\" content=\"Velmora &amp; friends\">"
                     "<meta name='description' content='Plain description'>"
                     "<meta property=\"og:description\" content=\"Новости &quot;недели&quot;\">"
                     "<meta property=\"og:image\" content=\"/media/picture.png\">"
                     "<meta property=\"og:site_name\" content=\"Velmora Blog\">",
                    "<p>Text</p>"),
                "text/html; charset=utf-8");
        }
        if (name == QLatin1String("plain"))
            return TestResponse::raw(200, page({}, "<p>No tags here</p>"), "text/html");
        // The status and body are placeholders, as kNever holds the answer back; this lets a
        // client's own timeout be tested.
        if (name == QLatin1String("stall")) {
            TestResponse response = TestResponse::raw(200, {}, "text/html");
            response.delayMs = TestResponse::kNever;
            return response;
        }
        // 3 * 1024 * 1024 is 3145728 spaces ahead of the tag, all inside the head. A reader that
        // stops at a smaller limit does not get to the title.
        if (name == QLatin1String("huge")) {
            return TestResponse::raw(200,
                page(QByteArray(3 * 1024 * 1024, ' ') + "<meta property=\"og:title\" content=\"Too far\">",
                    {}),
                "text/html");
        }
        // An image type under a page address, for a client that must look at the content type
        // before parsing HTML.
        if (name == QLatin1String("picture"))
            return TestResponse::raw(200, encodedPicture("PNG", QSize(10, 10), Qt::red), "image/png");
        return TestResponse::error(404, QStringLiteral("not_found"));
    });

    server.webRoute("GET", QStringLiteral("/pages/redirect/<n>"), [](const TestRequest &request) {
        // Each hop lowers the number by one: 3 leads to 2, 2 to 1, and 1 to the article, three
        // redirects in all. Anything at or below 1 goes to the article, so the chain always ends.
        const qint64 left = request.argInt(0);
        TestResponse response = TestResponse::raw(302, {}, "text/html");
        response.headers.append(qMakePair(QByteArray("Location"),
            left <= 1 ? QByteArray("/pages/article") : "/pages/redirect/" + QByteArray::number(left - 1)));
        return response;
    });
}
