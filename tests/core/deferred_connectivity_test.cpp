/*
 * Checks that the wrapper builds its watcher on first need, whether through start() or kinds(),
 * and then relays the watcher's kinds and changes.
 */
#include "core/app/deferred_connectivity.h"

#include <gtest/gtest.h>

TEST(DeferredConnectivity, MakesItsWatcherOnceWhenStartedOrAskedAndPassesItsChangesOn)
{
    for (const bool askFirst : { false, true }) {
        SCOPED_TRACE(askFirst ? "asked first" : "started first");
        int made = 0;
        // Filled in by the factory; the wrapper takes ownership of the object, so this pointer is
        // good only while connectivity lives.
        ManualConnectivity *watcher = nullptr;
        DeferredConnectivity connectivity([&] {
            ++made;
            auto manual = std::make_unique<ManualConnectivity>(QStringList { QStringLiteral("wifi") });
            watcher = manual.get();
            return manual;
        });
        EXPECT_EQ(made, 0) << "nothing is watched before it is needed";
        EXPECT_FALSE(connectivity.started());

        // Asking before start() has to build the watcher too; the two start() calls after it must
        // reuse that one.
        if (askFirst)
            EXPECT_EQ(connectivity.kinds(), QStringList { QStringLiteral("wifi") });
        connectivity.start();
        connectivity.start();
        EXPECT_EQ(connectivity.kinds(), QStringList { QStringLiteral("wifi") });
        EXPECT_EQ(made, 1);
        EXPECT_TRUE(connectivity.started());

        QList<QStringList> seen;
        QObject::connect(
            &connectivity, &Connectivity::changed, [&](const QStringList &kinds) { seen.append(kinds); });
        watcher->setKinds({ QStringLiteral("none") });
        EXPECT_EQ(seen, QList<QStringList> { QStringList { QStringLiteral("none") } });
        EXPECT_EQ(connectivity.kinds(), QStringList { QStringLiteral("none") });
    }
}
