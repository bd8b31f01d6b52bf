/*
 * Swaps a fixed set of environment variables for paths under one new temporary folder and puts the
 * old values back at the end. The constructor records the old state before its first change, and
 * the destructor replays that record. The folder outlives the replay, since members are destroyed
 * after the destructor's body.
 */
#include "support/temp_home.h"

#include <QDir>
#include <QTemporaryDir>

#include <array>
#include <utility>

namespace {
// The constructor may set only variables named here: one left out would be neither saved nor
// restored.
constexpr std::array kVariables = { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
    "XDG_RUNTIME_DIR", "XDG_DOCUMENTS_DIR", "TMPDIR" };
}

struct TempHome::Saved
{
    // The flag tells unset from set but empty, as qgetenv returns an empty array for both.
    std::array<std::pair<bool, QByteArray>, kVariables.size()> values;
};

// tempPath() is read here, before the body points TMPDIR into the new folder.
TempHome::TempHome()
    : m_dir(std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/velmora-test-XXXXXX")))
    , m_saved(std::make_unique<Saved>())
{
    for (size_t i = 0; i < kVariables.size(); ++i)
        m_saved->values[i] = { qEnvironmentVariableIsSet(kVariables[i]), qgetenv(kVariables[i]) };
    const QString home = m_dir->path();
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", folder(QStringLiteral(".config")).toUtf8());
    qputenv("XDG_DATA_HOME", folder(QStringLiteral(".local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", folder(QStringLiteral(".cache")).toUtf8());
    const QString runtime = folder(QStringLiteral("runtime"));
    // The XDG rules want this folder open to its owner alone.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", folder(QStringLiteral("Documents")).toUtf8());
    // The client's temporary folder (cached pictures and files) lies in it.
    qputenv("TMPDIR", folder(QStringLiteral("tmp")).toUtf8());
}

TempHome::~TempHome()
{
    for (size_t i = 0; i < kVariables.size(); ++i) {
        if (m_saved->values[i].first)
            qputenv(kVariables[i], m_saved->values[i].second);
        else
            qunsetenv(kVariables[i]);
    }
}

QString TempHome::path() const
{
    return m_dir->path();
}

QString TempHome::folder(const QString &name) const
{
    // mkpath also makes missing parents, as ".local/share" needs.
    const QString p = m_dir->path() + u'/' + name;
    QDir().mkpath(p);
    return p;
}

QString testOutputDir()
{
    QString dir = qEnvironmentVariable("VELMORA_TEST_OUTPUT");
    if (dir.isEmpty())
        dir = QDir::currentPath() + QStringLiteral("/test-output");
    QDir().mkpath(dir);
    return dir;
}
