// main() of the Qt test programs: a temporary home for the whole run, the Qt
// application the code under test needs, then every GoogleTest case.
#include "support/temp_home.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

#ifdef VELMORA_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    TempHome home;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication app(argc, argv);
    // Every level of the client's own categories, so that the tests that read
    // the log (for secrets, for the lines the system names) see all of it.
    QLoggingCategory::setFilterRules(QStringLiteral("velmora.*=true"));
    TestApplication::setApplicationName(QStringLiteral("velmora-tests"));
    TestApplication::setOrganizationName(QStringLiteral("Velmora"));
    return RUN_ALL_TESTS();
}
