/*
 * Checks the life of an AppContext: while it exists it is the current one and finds added services
 * by type, and when it goes it destroys them newest first. SecondService carries the proof, as its
 * destructor notes whether FirstService still lives.
 */
#include "core/app/app_context.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"

#include <gtest/gtest.h>

#include <QPointer>

namespace {
class FirstService : public QObject
{
    Q_OBJECT
};

class SecondService : public QObject
{
    Q_OBJECT
public:
    explicit SecondService(bool *firstAliveAtRelease)
        : m_firstAliveAtRelease(firstAliveAtRelease)
    { }
    ~SecondService() override { *m_firstAliveAtRelease = !m_first.isNull(); }
    // A QPointer turns null by itself when its object is destroyed, so it can be asked whichever
    // service went first.
    QPointer<FirstService> m_first;
    bool *m_firstAliveAtRelease;
};
} // namespace

TEST(AppContext, FindsServicesByTypeAndReleasesTheNewestFirst)
{
    // Starting at false, it also proves that SecondService was destroyed at all.
    bool firstAliveAtRelease = false;
    {
        AppContext context(ServerConfig::forOrigin(QUrl("http://127.0.0.1:1")),
            std::make_unique<MemoryPreferences>(), std::make_unique<MemorySecureStore>());
        EXPECT_EQ(AppContext::current(), &context);
        EXPECT_EQ(context.findService<FirstService>(), nullptr);
        EXPECT_THROW(context.service<FirstService>(), std::logic_error);

        auto *first = new FirstService;
        context.addService(first);
        auto *second = new SecondService(&firstAliveAtRelease);
        second->m_first = first;
        context.addService(second);
        EXPECT_EQ(&context.service<FirstService>(), first);
        EXPECT_EQ(&context.service<SecondService>(), second);
    }
    EXPECT_EQ(AppContext::current(), nullptr);
    EXPECT_TRUE(firstAliveAtRelease);
}

#include "app_context_test.moc"
