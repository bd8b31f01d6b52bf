#include "core/cache/runnable_file.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <QSet>

#include <algorithm>

namespace {

// Extensions that the desktops the client runs on (or a program they start
// by default) execute, install or follow, and that the MIME database does
// not type, or types as something harmless: Windows' own script and package
// formats above all (to the database a ".wsc" script component is a game
// cartridge, an ".appx" package plain bytes). Types it knows are decided by
// their content type below.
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
        QStringLiteral("mst"),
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
        QStringLiteral("psd1"),
        QStringLiteral("vbs"),
        QStringLiteral("vbe"),
        QStringLiteral("js"),
        QStringLiteral("jse"),
        QStringLiteral("wsf"),
        QStringLiteral("wsh"),
        QStringLiteral("wsc"),
        QStringLiteral("sct"),
        QStringLiteral("ws"),
        QStringLiteral("gadget"),
        QStringLiteral("application"),
        QStringLiteral("appref-ms"),
        QStringLiteral("xbap"),
        QStringLiteral("appx"),
        QStringLiteral("appxbundle"),
        QStringLiteral("msix"),
        QStringLiteral("msixbundle"),
        // interpreters that a desktop may hand a file to
        QStringLiteral("jar"),
        QStringLiteral("py"),
        QStringLiteral("pyw"),
        QStringLiteral("pyz"),
        QStringLiteral("pyzw"),
        QStringLiteral("pl"),
        QStringLiteral("rb"),
        QStringLiteral("php"),
        QStringLiteral("lua"),
        QStringLiteral("tcl"),
        QStringLiteral("apk"),
    };
    return extensions;
}

// Content types that run code, install software or mount a disk image when
// opened; their descendants count too (a shell or Python script is an
// "application/x-executable", an ISO image an "application/x-raw-disk-image").
// Some names are those of newer databases than the one a system may have.
const char *const kRunnableTypes[] = {
    // programs and scripts
    "application/x-executable",
    "application/x-sharedlib",
    "application/x-pie-executable",
    "application/x-desktop",
    "application/x-shellscript",
    "application/x-msdownload",
    "application/x-ms-dos-executable",
    "application/vnd.microsoft.portable-executable",
    "application/x-ms-shortcut",
    "application/x-mswinurl",
    "application/x-java-archive",
    "application/x-java-jnlp-file",
    "application/x-java",
    "application/javascript",
    "application/ecmascript",
    "text/vbscript",
    "text/x-ms-regedit",
    "text/x-python",
    "application/x-perl",
    "application/x-ruby",
    "application/x-php",
    "text/tcl",
    "text/x-lua",
    "application/x-executable-script",
    // compiled help runs the scripts of its pages
    "application/vnd.ms-htmlhelp",
    // installers and software packages
    "application/x-msi",
    "application/vnd.flatpak",
    "application/vnd.flatpak.ref",
    "application/vnd.flatpak.repo",
    "application/vnd.debian.binary-package",
    "application/x-rpm",
    "application/vnd.snap",
    "application/vnd.appimage",
    "application/x-iso9660-appimage",
    "application/x-xar",
    "application/vnd.android.package-archive",
    "application/x-xpinstall",
    "application/vnd.openofficeorg.extension",
    // disk images
    "application/x-raw-disk-image",
    "application/x-cd-image",
    "application/x-compressed-iso",
    "application/x-raw-disk-image-xz-compressed",
    "application/x-raw-floppy-disk-image",
    "application/x-vhd-disk",
    "application/x-vhdx-disk",
    "application/x-vmdk-disk",
    "application/x-vdi-disk",
    "application/x-qemu-disk",
    "application/x-qed-disk",
    "application/x-apple-diskimage",
    "application/x-ms-wim",
    "application/vnd.squashfs",
};

bool isRunnableType(const QMimeType &type)
{
    if (!type.isValid())
        return false;
    // Every Office type that carries macros says so in its name
    // ("application/vnd.ms-word.document.macroEnabled.12" …).
    const QLatin1String macros("macroenabled");
    if (type.name().contains(macros, Qt::CaseInsensitive))
        return true;
    for (const QString &ancestor : type.allAncestors()) {
        if (ancestor.contains(macros, Qt::CaseInsensitive))
            return true;
    }
    for (const char *runnable : kRunnableTypes) {
        if (type.inherits(QLatin1String(runnable)))
            return true;
    }
    return false;
}

// Headers that make a file a program whatever its name and whatever the
// database's content rules say of it.
bool startsAsProgram(const QByteArray &head)
{
    return head.startsWith("#!")
        || head.startsWith("\x7f"
                           "ELF")
        || head.startsWith("MZ") || head.trimmed().startsWith("[Desktop Entry]");
}

} // namespace

bool isRunnableFile(const QString &path)
{
    const QFileInfo info(path);
    if (runnableExtensions().contains(info.suffix().toLower()))
        return true;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    if (startsAsProgram(file.read(64)))
        return true;

    const QMimeDatabase database;
    // Every type the name may stand for: a desktop that picks another of
    // them must not be handed a program either.
    const QList<QMimeType> named = database.mimeTypesForFileName(info.fileName());
    if (std::any_of(named.cbegin(), named.cend(), isRunnableType))
        return true;
    return isRunnableType(database.mimeTypeForFile(info, QMimeDatabase::MatchContent));
}
