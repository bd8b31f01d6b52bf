// The message list against a plain QListView with Qt's own delegate, each
// in a fresh process of this program, offscreen.
//
// The list shows N messages of mixed kinds (texts with markup and links,
// rich texts, replies, reactions, pictures, polls, one-time messages) from
// one ChatProvider; the peer shows the same N texts. Measured for each: the
// open (model set to the end of the first painted frame at the newest end
// whose layout has settled: the next turn changes no row's place), every
// frame of a scroll from the newest to the oldest end one viewport at a
// time (the scroll, its paint and the work the list does before the next
// frame), one live message appended (to the next painted frame), and the
// resident memory's growth from before the open to after the scroll.
//
// The peer that the targets are set against is a QListView with uniform
// item sizes, the same pixels as the plain one (each text on one line) but
// without a layout of every row on each change; the plain QListView is
// printed beside it, named as such. Link previews are fetched from a local
// test server started here: nothing leaves the machine.
//
// Usage: message_list_bench [messages]        (default 10000; runs all three)
//        message_list_bench [messages] [rounds]   (rounds: 3 by default)
//        message_list_bench --only list|peer|peer-plain [messages]
#include "conversation/chat_provider.h"
#include "conversation/message_list_model.h"
#include "conversation/ui/message_list.h"
#include "conversation/ui/message_list_rows.h"
#include "core/app/app_context.h"
#include "core/cache/network_image_cache.h"
#include "core/net/server_config.h"
#include "core/store/message_store_service.h"
#include "db/box_cipher.h"
#include "db/qelt.h"
#include "media/media_services.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "security/security_services.h"
#include "server/test_server.h"

#include "bench/bench_stats.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr qint64 kMe = 1;
constexpr qint64 kPeer = 2;
constexpr int kWidth = 900;
constexpr int kHeight = 720;
constexpr int kAppends = 20;

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

using benchstats::percentile;

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

constexpr int kPictures = 20;

QString pictureUrl(int n)
{
    return QStringLiteral("http://127.0.0.1:9/uploads/picture%1.png").arg(n);
}

// Where the texts' links point: the local test server of the list's run
// (the peers fetch nothing; a placeholder of the same length stands there).
QString linkOrigin = QStringLiteral("http://127.0.0.1:00000");

QString plainText(int i)
{
    return QStringLiteral(
        "Сообщение %1: **жирный** текст, _курсив_, `код` и ссылка %2/pages/article?m=%1 — "
        "достаточно слов, чтобы занять строку-другую.")
        .arg(i)
        .arg(linkOrigin);
}

// The i-th message (1-based ids, oldest first), one of ten kinds by i % 10.
QJsonObject messageRecord(int i)
{
    const bool mine = (i / 3) % 2 == 0;
    QJsonObject m;
    m.insert(QStringLiteral("id"), i);
    m.insert(QStringLiteral("sender_id"), mine ? kMe : kPeer);
    m.insert(QStringLiteral("receiver_id"), mine ? kPeer : kMe);
    m.insert(QStringLiteral("sender_name"), mine ? QStringLiteral("Я") : QStringLiteral("Собеседник"));
    m.insert(QStringLiteral("group_id"), QJsonValue(QJsonValue::Null));
    m.insert(QStringLiteral("text"), plainText(i));
    m.insert(QStringLiteral("message_type"), QStringLiteral("text"));
    m.insert(QStringLiteral("status"), QStringLiteral("sent"));
    m.insert(QStringLiteral("is_read"), 1);
    m.insert(QStringLiteral("time"),
        QDateTime(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC).addSecs(qint64(i) * 600).toString(Qt::ISODate));
    switch (i % 10) {
    case 4:
        m.insert("rich_text",
            QString::fromUtf8(QJsonDocument(
                QJsonArray {
                    QJsonObject { { "insert", "Форматированный " } },
                    QJsonObject { { "insert", "текст" }, { "attributes", QJsonObject { { "bold", true } } } },
                    QJsonObject { { "insert", " со ссылкой\n" },
                        { "attributes", QJsonObject { { "link", linkOrigin + "/pages/article" } } } },
                })
                                  .toJson(QJsonDocument::Compact)));
        break;
    case 5:
        m.insert("reply_to_id", std::max(1, i - 3));
        break;
    case 6:
        m.insert("reactions", QJsonObject { { "1", "👍" }, { "2", "🔥" } });
        break;
    case 7:
        m.insert("message_type", "image");
        m.insert("text", "📷 Изображение");
        m.insert("file_url", pictureUrl(i % kPictures));
        break;
    case 8:
        m.insert("message_type", "poll");
        m.insert("text", "Опрос: когда встречаемся?");
        m.insert("poll_data",
            QJsonObject { { "question", "Когда встречаемся?" },
                { "options",
                    QJsonArray { QJsonObject { { "id", 0 }, { "text", "Сегодня" } },
                        QJsonObject { { "id", 1 }, { "text", "Завтра" } } } } });
        m.insert("poll_votes", QJsonObject { { "0", QJsonArray { "1" } }, { "1", QJsonArray { "2", "3" } } });
        break;
    case 9:
        m.insert("is_one_time", 1);
        break;
    default:
        break;
    }
    return m;
}

void print(const char *key, double value)
{
    std::printf("%s %.3f\n", key, value);
    std::fflush(stdout);
}

// Scrolls from the newest to the oldest end one viewport at a time; each
// frame is the scroll, its synchronous paint and whatever the list does
// before the next frame (an older page, the layout it looks ahead).
// `paintsOnly` gets the scroll and paint alone, as measured before;
// `slowest` where the time of the slowest frames went.
struct FrameParts
{
    double scroll = 0; // the scroll and the layout it sets off
    double paint = 0;
    double between = 0; // the events up to the next frame
};

std::vector<double> scrollFrames(
    QAbstractScrollArea &view, std::vector<double> &paintsOnly, FrameParts &slowest)
{
    std::vector<double> frames;
    std::vector<FrameParts> parts;
    QScrollBar *bar = view.verticalScrollBar();
    const int step = view.viewport()->height();
    while (bar->value() > bar->minimum()) {
        QElapsedTimer timer;
        timer.start();
        bar->setValue(bar->value() - step);
        const double scrolled = msSince(timer);
        view.viewport()->repaint();
        paintsOnly.push_back(msSince(timer));
        QCoreApplication::processEvents();
        frames.push_back(msSince(timer));
        parts.push_back({ scrolled, paintsOnly.back() - scrolled, frames.back() - paintsOnly.back() });
    }
    // The mean of each part over the frames at or above the 99th percentile.
    const double p99 = percentile(frames, 0.99);
    int counted = 0;
    slowest = {};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (frames[i] < p99)
            continue;
        slowest.scroll += parts[i].scroll;
        slowest.paint += parts[i].paint;
        slowest.between += parts[i].between;
        ++counted;
    }
    if (counted > 0) {
        slowest.scroll /= counted;
        slowest.paint /= counted;
        slowest.between /= counted;
    }
    return frames;
}

// Where the shown rows are: the scroll range and position and the rectangle
// of each row in sight.
QList<QRect> layoutOf(QListView &view)
{
    QList<QRect> out { QRect(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum(), 0, 0) };
    const QRect sight = view.viewport()->rect();
    for (int y = 0; y < sight.height(); y += 8) {
        const QModelIndex index = view.indexAt(QPoint(sight.width() / 2, y));
        if (index.isValid() && (out.size() == 1 || out.last() != view.visualRect(index)))
            out.append(view.visualRect(index));
    }
    return out;
}

// Paints frames until one whose layout the next turn of the event loop
// leaves as it is; answers the time at that frame's end (and in `first` the
// end of the first frame, where the open was taken to end before).
double openUntilSettled(QListView &view, const QElapsedTimer &since, double &first)
{
    QList<QRect> before;
    double end = 0;
    for (int frame = 0; frame < 200; ++frame) {
        QCoreApplication::processEvents();
        const QList<QRect> now = layoutOf(view);
        if (frame > 0 && now == before)
            return end;
        view.viewport()->repaint();
        end = msSince(since);
        if (frame == 0)
            first = end;
        before = layoutOf(view);
    }
    std::fprintf(stderr, "the layout did not settle within 200 frames\n");
    return end;
}

struct Open
{
    double settled = 0;
    double firstFrame = 0;
};

void report(Open open, const std::vector<double> &frames, const std::vector<double> &paints,
    const FrameParts &slowest, const std::vector<double> &appends, double before, double after)
{
    print("open_ms", open.settled);
    print("open_first_frame_ms", open.firstFrame);
    print("frames", double(frames.size()));
    print("frame_median_ms", percentile(frames, 0.5));
    print("frame_p99_ms", percentile(frames, 0.99));
    print("paint_median_ms", percentile(paints, 0.5));
    print("paint_p99_ms", percentile(paints, 0.99));
    print("slowest_scroll_ms", slowest.scroll);
    print("slowest_paint_ms", slowest.paint);
    print("slowest_between_ms", slowest.between);
    print("append_ms", percentile(appends, 0.5));
    print("memory_growth_mib", after - before);
}

int runList(int count)
{
    TestServer server;
    server.start();
    linkOrigin = server.origin().toString(QUrl::StripTrailingSlash);
    QTemporaryDir folder;
    std::vector<std::uint8_t> key(32, 7);
    PlatformServices platform;
    AppContext context(ServerConfig::forOrigin(server.origin()),
        std::make_unique<MemoryPreferences>(), std::make_unique<MemorySecureStore>(), std::move(platform));
    context.qelt().init(folder.path().toStdString());
    context.qelt().openBox(MessageStoreService::kBoxName, BoxCipher(key));
    installSecurityServices(context);
    installMediaServices(context);
    for (int i = 1; i <= count; ++i)
        context.messageStore().save(ChatMessage(messageRecord(i)));
    // The pictures are in the image cache's disk store, as after an earlier
    // session: none is fetched.
    for (int i = 0; i < kPictures; ++i) {
        QImage picture(800, 600, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(i * 360 / kPictures, 120, 220));
        QPainter(&picture).drawEllipse(200, 100, 400, 400);
        const QString path = context.imageCache().diskPathFor(pictureUrl(i));
        QDir().mkpath(QFileInfo(path).absolutePath());
        picture.save(path, "PNG");
    }

    ChatProvider chat(context, false, kMe, kPeer);
    QSignalSpy loaded(&chat, &ChatProvider::reloadFinished);
    loaded.wait(20000);
    if (chat.messageList().size() != count) {
        std::fprintf(stderr, "the provider lists %lld messages, not %d\n",
            qlonglong(chat.messageList().size()), count);
        return 1;
    }

    const double before = residentMiB();
    QElapsedTimer timer;
    timer.start();
    MessageList list(context, chat);
    list.setAnimationsEnabled(false);
    list.resize(kWidth, kHeight);
    list.show();
    Open open;
    open.settled = openUntilSettled(list.rows(), timer, open.firstFrame);
    if (list.rows().offset() != 0) {
        std::fprintf(stderr, "the list opened away from the newest end\n");
        return 1;
    }
    std::vector<double> paints;
    FrameParts slowest;
    const std::vector<double> frames = scrollFrames(list.rows(), paints, slowest);
    const double after = residentMiB();

    list.rows().verticalScrollBar()->setValue(list.rows().verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    std::vector<double> appends;
    for (int i = 0; i < kAppends; ++i) {
        QJsonObject record = messageRecord(count + 1 + i);
        record.insert("id", count + 1 + i);
        QElapsedTimer append;
        append.start();
        chat.onLiveMessage(ChatMessage(record));
        QCoreApplication::processEvents();
        list.rows().viewport()->repaint();
        appends.push_back(msSince(append));
    }
    if (list.model().rowCount() != count + kAppends) {
        std::fprintf(stderr, "live messages were not appended\n");
        return 1;
    }
    report(open, frames, paints, slowest, appends, before, after);
    return 0;
}

int runPeer(int count, bool uniform)
{
    QStringList texts;
    texts.reserve(count);
    for (int i = 1; i <= count; ++i)
        texts.append(messageRecord(i).value("text").toString());
    const double before = residentMiB();
    QElapsedTimer timer;
    timer.start();
    QStringListModel model(texts);
    QListView view;
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Each text is one line either way: the same pixels.
    view.setUniformItemSizes(uniform);
    view.setModel(&model);
    view.resize(kWidth, kHeight);
    view.show();
    QCoreApplication::processEvents();
    view.scrollToBottom();
    Open open;
    open.settled = openUntilSettled(view, timer, open.firstFrame);
    std::vector<double> paints;
    FrameParts slowest;
    const std::vector<double> frames = scrollFrames(view, paints, slowest);
    const double after = residentMiB();

    view.scrollToBottom();
    QCoreApplication::processEvents();
    std::vector<double> appends;
    for (int i = 0; i < kAppends; ++i) {
        QElapsedTimer append;
        append.start();
        const int row = model.rowCount();
        model.insertRows(row, 1);
        model.setData(model.index(row), plainText(count + 1 + i));
        QCoreApplication::processEvents();
        view.scrollToBottom();
        view.viewport()->repaint();
        appends.push_back(msSince(append));
    }
    report(open, frames, paints, slowest, appends, before, after);
    return 0;
}

QMap<QString, double> runChild(const QString &which, int count)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(
        QCoreApplication::applicationFilePath(), { QStringLiteral("--only"), which, QString::number(count) });
    child.waitForFinished(-1);
    QMap<QString, double> figures;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            figures.insert(QString::fromUtf8(parts[0]), parts[1].toDouble());
    }
    if (child.exitCode() != 0)
        figures.clear();
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() >= 3 && arguments.at(1) == QLatin1String("--only")) {
        const int count = arguments.size() > 3 ? arguments.at(3).toInt() : 10000;
        if (arguments.at(2) == QLatin1String("peer"))
            return runPeer(count, true);
        if (arguments.at(2) == QLatin1String("peer-plain"))
            return runPeer(count, false);
        return runList(count);
    }
    const int count = arguments.size() > 1 ? arguments.at(1).toInt() : 10000;
    const int rounds = arguments.size() > 2 ? std::max(1, arguments.at(2).toInt()) : 3;
    // Round by round, each in a fresh process; every figure is the median of its rounds.
    QMap<QString, QMap<QString, std::vector<double>>> runs;
    const QStringList kinds { QStringLiteral("list"), QStringLiteral("peer"), QStringLiteral("peer-plain") };
    for (int r = 0; r < rounds; ++r) {
        for (const QString &kind : kinds) {
            const QMap<QString, double> figures = runChild(kind, count);
            if (figures.isEmpty()) {
                std::fprintf(stderr, "a run of %s failed\n", qPrintable(kind));
                return 1;
            }
            for (auto it = figures.cbegin(); it != figures.cend(); ++it)
                runs[kind][it.key()].push_back(it.value());
        }
    }
    const auto medians = [&](const QString &kind) {
        QMap<QString, double> out;
        for (auto it = runs[kind].cbegin(); it != runs[kind].cend(); ++it)
            out.insert(it.key(), percentile(it.value(), 0.5));
        return out;
    };
    const QMap<QString, double> list = medians(kinds[0]), peer = medians(kinds[1]), plain = medians(kinds[2]);
    std::printf("medians of %d rounds, interleaved\n", rounds);
    std::printf("%d messages, %d x %d, offscreen; peer: QListView with Qt's delegate over the same texts, uniform "
                "item sizes (one line a row); the plain QListView (every row laid out on each change) beside\n",
        count, kWidth, kHeight);
    std::printf("%-34s %10s %10s %8s %12s %8s  target (on the uniform peer)\n", "", "list", "peer", "ratio",
        "plain peer", "ratio");
    const auto row = [&](const char *name, const char *key, const char *target) {
        const double a = list.value(QLatin1String(key)), b = peer.value(QLatin1String(key)),
                     c = plain.value(QLatin1String(key));
        std::printf("%-34s %10.3f %10.3f %8.2f %12.3f %8.2f  %s\n", name, a, b, b > 0 ? a / b : 0.0, c,
            c > 0 ? a / c : 0.0, target);
    };
    row("open, to a settled frame (ms)", "open_ms", "ratio <= 3");
    row("frames of the scroll", "frames", "");
    row("frame median, with work between (ms)", "frame_median_ms", "ratio <= 3");
    row("frame 99th percentile (ms)", "frame_p99_ms", "list <= 16 ms");
    row("append a live message (ms)", "append_ms", "ratio <= 3");
    row("memory growth (MiB)", "memory_growth_mib", "printed");
    row("earlier measure: open to 1st frame", "open_first_frame_ms", "");
    row("earlier measure: paint median (ms)", "paint_median_ms", "");
    row("earlier measure: paint p99 (ms)", "paint_p99_ms", "");
    row("frames >= p99: scroll+layout (ms)", "slowest_scroll_ms", "mean");
    row("frames >= p99: paint (ms)", "slowest_paint_ms", "mean");
    row("frames >= p99: work between (ms)", "slowest_between_ms", "mean");
    std::printf(
        "picture cache limit: %lld MiB of decoded pictures (NetworkImageCache's memory store); the list "
        "keeps no pictures of its own\n",
        qlonglong(NetworkImageCache::kDefaultMemoryLimitBytes / (1024 * 1024)));
    const bool met = list.value("open_ms") <= 3 * peer.value("open_ms") && list.value("frame_p99_ms") <= 16.0
        && list.value("frame_median_ms") <= 3 * std::max(peer.value("frame_median_ms"), 0.001)
        && list.value("append_ms") <= 3 * peer.value("append_ms");
    std::printf("targets %s\n", met ? "met" : "NOT met");
    return 0;
}
