// The group page's member list with 10,000 members on the in-process test
// server, beside a plain QListView with Qt's default delegate over the same
// names, in the same run, round by round (the two take turns).
//
// Each round the members request is held on the server; the clock starts
// when the server is let answer it, so both sides pay the same server work,
// loopback and JSON parsing, and stops once the first page of rows is painted
// (the page: its model holds every member; the plain list: the names are in
// its model). Then a scroll: ten pages down, each painted. Medians of the
// rounds; the target is the page within 3 times the plain list for both.
//
//   group_members_bench [members] [rounds]   (10000 and 7 by default)

#include "bench/bench_stats.h"
#include "core/async/detach.h"
#include "groups/group_member_list_model.h"
#include "groups/group_settings_screen_view.h"
#include "groups/ui/group_settings_screen.h"
#include "server/test_groups.h"
#include "support/test_client.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 900;
constexpr int kScrollPages = 10;
constexpr int kWaitMs = 120000;

struct Figures
{
    std::vector<double> firstPage; // ms
    std::vector<double> scroll; // ms, all pages
};


double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

bool turnUntil(const std::function<bool()> &done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > kWaitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Lets the list lay its rows out (Qt does that from the event loop), then
// paints the page.
bool paintFirstPage(QListView &list)
{
    if (!turnUntil([&] { return list.verticalScrollBar()->maximum() > 0; }))
        return false;
    list.viewport()->repaint();
    return true;
}

// Pages down the list, painting each, as a reader flicking through it;
// negative when the list did not move.
double scrollThrough(QListView &list)
{
    QScrollBar *bar = list.verticalScrollBar();
    bar->setValue(0);
    list.viewport()->repaint();
    QElapsedTimer timer;
    timer.start();
    for (int page = 1; page <= kScrollPages; ++page) {
        bar->setValue(bar->value() + list.viewport()->height());
        list.viewport()->repaint();
    }
    const double took = msSince(timer);
    return bar->value() == kScrollPages * list.viewport()->height() ? took : -1;
}

QCoro::Task<void> fetchInto(ApiClient &api, qint64 group, QJsonArray *out, bool *done)
{
    *out = co_await api.getGroupMembers(group);
    *done = true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int memberCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;

    TestServer server;
    server.start();
    TestClient alice(server, QStringLiteral("alice"), false);
    QList<qint64> members;
    members.reserve(memberCount);
    for (int i = 0; i < memberCount; ++i)
        members.append(server.createUser(QStringLiteral("member%1").arg(i)).id);
    const qint64 group = TestGroups::of(server).create(alice.id(), QStringLiteral("Big group"), members);
    const QString membersPath = QStringLiteral("/groups/%1/members").arg(group);
    // The creator is a member too.
    const int listed = int(TestGroups::of(server).memberIds(group).size());

    Figures page;
    Figures plain;
    for (int round = 0; round < rounds; ++round) {
        // The page as the creator opens it.
        {
            server.hold(membersPath);
            GroupSettingsScreenArguments arguments;
            arguments.groupId = group;
            arguments.name = QStringLiteral("Big group");
            GroupSettingsScreen screen(*alice.context, arguments, alice.id());
            screen.resize(kWidth, kHeight);
            screen.show();
            if (!turnUntil([&] { return server.heldCount() == 1; })) {
                std::fprintf(stderr, "the page asked for no members\n");
                return 1;
            }
            server.clearControls();
            QListView &list = *screen.list();
            QElapsedTimer timer;
            timer.start();
            server.releaseHeld(0);
            if (!turnUntil([&] { return list.model()->rowCount() == listed + 2 && list.isVisible(); })) {
                std::fprintf(stderr, "the page did not show the members\n");
                return 1;
            }
            if (!paintFirstPage(list)) {
                std::fprintf(stderr, "the page laid out no rows\n");
                return 1;
            }
            page.firstPage.push_back(msSince(timer));
            page.scroll.push_back(scrollThrough(list));
            if (page.scroll.back() < 0) {
                std::fprintf(stderr, "the page did not scroll\n");
                return 1;
            }
            // The rest of the page's load ends before the next round.
            turnUntil([&] { return !screen.view().isLoadingAll(); });
        }
        // The plain list over the same answer's names.
        {
            server.hold(membersPath);
            QJsonArray answer;
            bool done = false;
            detach(fetchInto(alice.context->api(), group, &answer, &done), QStringLiteral("bench: members"));
            if (!turnUntil([&] { return server.heldCount() == 1; })) {
                std::fprintf(stderr, "the plain list asked for no members\n");
                return 1;
            }
            server.clearControls();
            QListView list;
            QStringListModel model;
            list.setModel(&model);
            list.resize(kWidth, kHeight);
            list.show();
            QElapsedTimer timer;
            timer.start();
            server.releaseHeld(0);
            if (!turnUntil([&] { return done; })) {
                std::fprintf(stderr, "the members did not come\n");
                return 1;
            }
            QStringList names;
            names.reserve(answer.size());
            for (const QJsonValue &member : answer)
                names.append(member.toObject().value(QLatin1String("username")).toString());
            model.setStringList(names);
            if (!paintFirstPage(list)) {
                std::fprintf(stderr, "the plain list laid out no rows\n");
                return 1;
            }
            plain.firstPage.push_back(msSince(timer));
            if (model.rowCount() != listed) {
                std::fprintf(stderr, "the plain list holds %d names\n", model.rowCount());
                return 1;
            }
            plain.scroll.push_back(scrollThrough(list));
            if (plain.scroll.back() < 0) {
                std::fprintf(stderr, "the plain list did not scroll\n");
                return 1;
            }
        }
    }

    const double pageFirst = benchstats::median(page.firstPage), plainFirst = benchstats::median(plain.firstPage);
    const double pageScroll = benchstats::median(page.scroll), plainScroll = benchstats::median(plain.scroll);
    const double firstRatio = pageFirst / std::max(plainFirst, 0.001);
    const double scrollRatio = pageScroll / std::max(plainScroll, 0.001);
    std::printf("group member list: %d members, medians of %d interleaved rounds\n", memberCount, rounds);
    std::printf("%-36s %10s %12s %8s\n", "", "page", "plain list", "ratio");
    std::printf("%-36s %10.1f %12.1f %8.2f\n", "answer to first painted page (ms)", pageFirst, plainFirst,
        firstRatio);
    std::printf("%-36s %10.1f %12.1f %8.2f\n", "scroll, ten pages painted (ms)", pageScroll, plainScroll,
        scrollRatio);
    const bool met = firstRatio <= 3 && scrollRatio <= 3;
    std::printf("page against the plain QListView, target at most 3.00 for both: %s\n", met ? "met" : "missed");
    return 0;
}
