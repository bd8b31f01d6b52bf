#include "core/cache/runnable_file.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <QSet>

namespace {

// Extensions that the desktops the client runs on (or a program they
// start by default) execute, install or follow.
const QSet<QString> &runnableExtensions()
{
    static const QSet<QString> extensions {
        // Linux and other Unix desktops
        QStringLiteral("desktop"),
        QStringLiteral("sh"),
        QStringLiteral("bash"),
        QStringLiteral("zsh"),
        QStringLiteral("csh"),
        QStringLiteral("ksh"),
        QStringLiteral("fish"),
        QStringLiteral("run"),
        QStringLiteral("bin"),
        QStringLiteral("appimage"),
        QStringLiteral("flatpakref"),
        QStringLiteral("snap"),
        QStringLiteral("deb"),
        QStringLiteral("rpm"),
        QStringLiteral("so"),
        QStringLiteral("elf"),
        QStringLiteral("command"),
        QStringLiteral("app"),
        QStringLiteral("pkg"),
        QStringLiteral("dmg"),
        // Windows
        QStringLiteral("exe"),
        QStringLiteral("com"),
        QStringLiteral("bat"),
        QStringLiteral("cmd"),
        QStringLiteral("msi"),
        QStringLiteral("msp"),
        QStringLiteral("msc"),
        QStringLiteral("scr"),
        QStringLiteral("pif"),
        QStringLiteral("cpl"),
        QStringLiteral("dll"),
        QStringLiteral("lnk"),
        QStringLiteral("url"),
        QStringLiteral("scf"),
        QStringLiteral("inf"),
        QStringLiteral("reg"),
        QStringLiteral("hta"),
        QStringLiteral("ps1"),
        QStringLiteral("psm1"),
        QStringLiteral("vbs"),
        QStringLiteral("vbe"),
        QStringLiteral("js"),
        QStringLiteral("jse"),
        QStringLiteral("wsf"),
        QStringLiteral("wsh"),
        QStringLiteral("ws"),
        QStringLiteral("gadget"),
        QStringLiteral("application"),
        QStringLiteral("appref-ms"),
        QStringLiteral("xbap"),
        // interpreters that a desktop may hand a file to
        QStringLiteral("jar"),
        QStringLiteral("py"),
        QStringLiteral("pyw"),
        QStringLiteral("pl"),
        QStringLiteral("rb"),
        QStringLiteral("php"),
        QStringLiteral("lua"),
        QStringLiteral("tcl"),
        QStringLiteral("apk"),
    };
    return extensions;
}

const char *const kRunnableTypes[] = {
    "application/x-executable",
    "application/x-sharedlib",
    "application/x-pie-executable",
    "application/x-desktop",
    "application/x-shellscript",
    "application/x-msdownload",
    "application/x-ms-dos-executable",
    "application/x-msi",
    "application/x-java-archive",
    "application/javascript",
    "text/x-python",
    "application/x-perl",
    "application/x-ruby",
    "application/x-php",
    "application/x-executable-script",
};

} // namespace

bool isRunnableFile(const QString &path)
{
    const QFileInfo info(path);
    if (runnableExtensions().contains(info.suffix().toLower()))
        return true;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const QByteArray head = file.read(64);
    if (head.startsWith("#!")
        || head.startsWith("\x7f"
                           "ELF")
        || head.startsWith("MZ") || head.trimmed().startsWith("[Desktop Entry]"))
        return true;

    const QMimeType type = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchContent);
    for (const char *runnable : kRunnableTypes) {
        if (type.inherits(QLatin1String(runnable)))
            return true;
    }
    return false;
}
