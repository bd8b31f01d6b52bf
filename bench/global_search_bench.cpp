// The global search page against plain Qt, on the in-process test server
// with 5,000 accounts, 1,000 of which match the query and are the caller's
// contacts, so that "/search/<q>" and "/search_global/<q>" answer 1,000 hits
// each. Three steps, each beside its peer, one of each per round, medians:
//
//   the search: runSearch to the hits painted on the page, against the same
//     two requests side by side on a bare QNetworkAccessManager, decoded
//     with QJsonDocument (target: at most 1.5 times the peer);
//   an arrow press: ↓ as a key event on the page's field to the repaint,
//     against ↓ on a plain QListView of the names (target: at most 2 times);
//   a category change: "all" ↔ "chats" to the repaint, against a reset of
//     the plain list's model (target: at most 2 times).
//
//   global_search_bench [accounts] [matches] [rounds]

#include "bench/bench_stats.h"
#include "core/net/api_client.h"
#include "home/global_search_results_model.h"
#include "home/global_search_screen_view.h"
#include "home/ui/global_search_screen.h"
#include "server/test_messages.h"
#include "support/test_client.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringListModel>
#include <QTest>

#include <cstdio>
#include <vector>

namespace {

const QString kQuery = QStringLiteral("findme");

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

// Counts the paints of a list's viewport, so that a step ends when its list
// has been painted on the next turns of the event loop, as on screen, and
// not on a forced repaint of the whole window.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *viewport)
        : QObject(viewport)
    {
        viewport->installEventFilter(this);
    }

    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Runs the event loop until the list has been painted again; false when it
// never was.
bool paint(const PaintCounter &counter)
{
    const int before = counter.paints;
    QElapsedTimer limit;
    limit.start();
    while (counter.paints == before) {
        if (limit.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

// The peer of the search: both GETs at once, each body decoded; the number
// of hits, or -1 when a request failed.
int plainSearch(QNetworkAccessManager &network, const QString &apiBase, const QByteArray &token)
{
    int hits = 0;
    int pending = 2;
    bool failed = false;
    QEventLoop loop;
    for (const QString route : { QStringLiteral("/search/"), QStringLiteral("/search_global/") }) {
        QNetworkRequest request(QUrl(apiBase + route + QString::fromLatin1(QUrl::toPercentEncoding(kQuery))));
        request.setRawHeader("Authorization", "Bearer " + token);
        QNetworkReply *reply = network.get(request);
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply] {
            reply->deleteLater();
            const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
            if (reply->error() != QNetworkReply::NoError || !document.isArray())
                failed = true;
            else
                hits += int(document.array().size());
            if (--pending == 0)
                loop.quit();
        });
    }
    loop.exec();
    return failed ? -1 : hits;
}


void printRatio(const char *what, double page, double peer, double target)
{
    const double ratio = page / peer;
    std::printf("%-34s page %8.3f ms, peer %8.3f ms, ratio %.2f (target at most %.1f): %s\n", what, page, peer,
        ratio, target, ratio <= target ? "met" : "missed");
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int accountCount = argc > 1 ? std::max(2, std::atoi(argv[1])) : 5000;
    const int matchCount = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, accountCount - 1) : 1000;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 15;

    TestServer server;
    server.start();
    TestClient alice(server, QStringLiteral("alice"), false);
    TestMessages &messages = TestMessages::of(server);
    QStringList names;
    for (int i = 0; i < accountCount - 1; ++i) {
        const bool match = i < matchCount;
        const QString name = match ? QStringLiteral("%1%2").arg(kQuery).arg(i, 4, 10, QLatin1Char('0'))
                                   : QStringLiteral("user%1").arg(i);
        const qint64 id = server.createUser(name).id;
        if (!match)
            continue;
        names.append(name);
        messages.add(QJsonObject { { QStringLiteral("sender_id"), alice.id() },
            { QStringLiteral("receiver_id"), id }, { QStringLiteral("text"), QStringLiteral("hi") } });
    }
    // The peer list shows the names of both sections, as the page does.
    names += names;

    GlobalSearchScreen screen(*alice.context, alice.id());
    screen.resize(420, 800);
    screen.show();
    GlobalSearchScreenView &view = screen.view();
    // The page shows hits only under a typed query; setText is no edit, so
    // no debounced search starts beside the timed ones.
    screen.searchField()->setText(kQuery);
    screen.searchField()->setFocus();
    const PaintCounter pagePaints(screen.resultsList()->viewport());

    QListView plain;
    QStringListModel plainModel;
    plain.setModel(&plainModel);
    plain.resize(420, 800);
    plain.show();
    plainModel.setStringList(names);
    const PaintCounter plainPaints(plain.viewport());
    QCoreApplication::processEvents();

    QNetworkAccessManager network;
    const QString apiBase = alice.context->server().apiBase();
    const QByteArray token = alice.user.token.toUtf8();

    std::vector<double> searchPage, searchPeer, arrowPage, arrowPeer, categoryPage, categoryPeer;
    const int presses = 20;
    bool painted = true;
    for (int round = 0; round < rounds + 1 && painted; ++round) {
        // The first round warms caches and connections; it is not counted.
        const bool counted = round > 0;
        QElapsedTimer timer;

        timer.start();
        runTask(view.runSearch(kQuery));
        painted = painted && paint(pagePaints);
        const qint64 pageNs = timer.nsecsElapsed();
        if (view.combined().size() != 2 * matchCount || screen.currentBody() != screen.resultsList()) {
            std::fprintf(stderr, "the page shows %lld hits, not %d\n", qlonglong(view.combined().size()),
                2 * matchCount);
            return 1;
        }
        timer.start();
        const int peerHits = plainSearch(network, apiBase, token);
        const qint64 peerNs = timer.nsecsElapsed();
        if (peerHits != 2 * matchCount) {
            std::fprintf(stderr, "the plain requests gave %d hits\n", peerHits);
            return 1;
        }
        if (counted) {
            searchPage.push_back(ms(pageNs));
            searchPeer.push_back(ms(peerNs));
        }

        // Arrow presses, page and peer in turn, from the top of both lists
        // (a new search clears the page's selection).
        plain.setCurrentIndex(plainModel.index(0));
        QCoreApplication::processEvents();
        for (int press = 0; press < presses; ++press) {
            timer.start();
            QTest::keyClick(screen.searchField(), Qt::Key_Down);
            painted = painted && paint(pagePaints);
            const qint64 pagePress = timer.nsecsElapsed();
            timer.start();
            QTest::keyClick(&plain, Qt::Key_Down);
            painted = painted && paint(plainPaints);
            const qint64 peerPress = timer.nsecsElapsed();
            if (counted) {
                arrowPage.push_back(ms(pagePress));
                arrowPeer.push_back(ms(peerPress));
            }
        }
        if (view.selectedIndex() != presses - 1 || plain.currentIndex().row() != presses) {
            std::fprintf(stderr, "the selection did not move: page %d, plain list %d\n", view.selectedIndex(),
                plain.currentIndex().row());
            return 1;
        }

        // Category changes: there and back, each timed.
        for (const QString category : { QStringLiteral("chats"), QStringLiteral("all") }) {
            timer.start();
            view.setCategory(category);
            painted = painted && paint(pagePaints);
            const qint64 pageChange = timer.nsecsElapsed();
            timer.start();
            plainModel.setStringList(names);
            painted = painted && paint(plainPaints);
            const qint64 peerChange = timer.nsecsElapsed();
            if (screen.resultsModel().rowCount() != 2 * matchCount + 2) {
                std::fprintf(stderr, "the page lists %d rows\n", screen.resultsModel().rowCount());
                return 1;
            }
            if (counted) {
                categoryPage.push_back(ms(pageChange));
                categoryPeer.push_back(ms(peerChange));
            }
        }
    }

    if (!painted) {
        std::fprintf(stderr, "a list was not painted after a step\n");
        return 1;
    }
    std::printf("global search: %d accounts, %d hits in each answer, %d rounds (medians)\n", accountCount,
        matchCount, rounds);
    printRatio("search to the hits painted:", benchstats::median(searchPage), benchstats::median(searchPeer), 1.5);
    printRatio("arrow press to the repaint:", benchstats::median(arrowPage), benchstats::median(arrowPeer), 2.0);
    printRatio("category change to the repaint:", benchstats::median(categoryPage), benchstats::median(categoryPeer), 2.0);
    return 0;
}
