#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

class Clock;
class QIODevice;
class QNetworkAccessManager;

// One GET of a picture, file or web page from wherever its address points:
// the caches and the link previews fetch through it. It sends none of the
// client's own credentials ("Authorization" never goes out: these addresses
// are anyone's), follows at most kMaxRedirects redirects and never from https
// to http, stops reading past a size limit, and gives up once the transfer
// has taken its time limit or stood still for its idle limit. It never
// throws: the result says what went wrong.
namespace webfetch {

constexpr int kMaxRedirects = 5;

struct Options
{
    qint64 maxBytes = 0; // 0: no limit
    int timeLimitMs = 0; // the whole transfer; 0: none
    int idleLimitMs = 0; // without a byte arriving; 0: none
    QList<QPair<QByteArray, QByteArray>> headers;
    // Receives the body as it arrives instead of the result's body.
    QIODevice *sink = nullptr;
};

struct Result
{
    bool ok = false; // a 2xx answer, read whole within the limits
    int status = 0;
    QByteArray body; // empty when a sink took it
    QUrl finalUrl; // after the redirects
    QByteArray contentType;
    QString error; // why not ok, for the log
};

QCoro::Task<Result> get(QNetworkAccessManager &network, Clock &clock, QUrl url, Options options);

// Ends every transfer of `network` now, each get() with an error. An owner
// calls it as it goes: a transfer deleted with its manager would leave its
// get() waiting for ever.
void abortAll(QNetworkAccessManager &network);

} // namespace webfetch
