#pragma once

#include <QString>

#include <memory>

class QTemporaryDir;

// Points HOME and the XDG folders at a fresh temporary folder, so that Qt,
// D-Bus and the client write nothing into the real home. Restores on exit.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    QString path() const;
    // A sub-folder created on demand ("Documents", "config" …).
    QString folder(const QString &name) const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    struct Saved;
    std::unique_ptr<Saved> m_saved;
};

// Folder for artefacts people look at after a run (screenshots): the build's
// test-output folder when CTest runs the test, else the current folder.
QString testOutputDir();
