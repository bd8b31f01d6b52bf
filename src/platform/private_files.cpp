/*
 * Creates files and folders that only their owner may use, and checks or narrows those already
 * there. writeWhole() takes a PrivateSaveFile through open(), device() and commit(); claimFolder()
 * makes a missing folder with makeFolder() and then judges whatever is at the path. In
 * PrivateSaveFile the name held by m_file is the state: while it is set, discard() has a part file
 * to remove; empty means nothing is pending.
 */
#include "platform/private_files.h"

#include "platform/platform_log.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sched.h>
#endif

namespace {

// Tries of a fresh name for the file written beside the target: another
// file at the name is rare, a run of them means something else is wrong.
constexpr int kNameTries = 8;

} // namespace

bool PrivateFiles::openNew(QFile &file)
{
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kFileMode);
}

bool PrivateFiles::writeWhole(const QString &path, QByteArrayView bytes, QString *error)
{
    PrivateSaveFile file(path);
    const bool written
        = file.open() && file.device()->write(bytes.data(), bytes.size()) == bytes.size() && file.commit();
    // A failed write leaves errorString() empty, since only open() and commit() set it; the reason
    // is then the device's.
    if (!written && error)
        *error = file.errorString().isEmpty() ? file.device()->errorString() : file.errorString();
    return written;
}

bool PrivateFiles::makeFolder(const QString &path)
{
    const QString target = QDir::cleanPath(QDir(path).absolutePath());
    // Walks up to the nearest level that exists, putting each missing one in front so that parents
    // are made before children: with only /a there, /a/b/c gives /a/b, then /a/b/c. A dangling
    // link counts as present, and the root, its own parent, ends the walk.
    QStringList missing;
    for (QString level = target; !QFileInfo::exists(level) && !QFileInfo(level).isSymLink();) {
        missing.prepend(level);
        const QString parent = QFileInfo(level).path();
        if (parent == level)
            break;
        level = parent;
    }
    for (const QString &level : std::as_const(missing)) {
        // Another writer may have made it meanwhile; claimFolder judges it.
        if (!QDir().mkdir(level, kFolderMode) && !QFileInfo(level).isDir())
            return false;
    }
    return QFileInfo(target).isDir();
}

std::optional<QString> PrivateFiles::claimFolder(const QString &path)
{
    // The result is not needed: the checks below judge what is at `path`, whoever made it.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        makeFolder(path);
#ifdef Q_OS_UNIX
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("it cannot be made");
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("it is a symbolic link");
    if (!S_ISDIR(status.st_mode))
        return QStringLiteral("it is no folder");
    if (status.st_uid != ::geteuid())
        return QStringLiteral("it belongs to another user");
    // Octal with four digits: a folder of mode 0755 gives "its mode is 0755, not 0700". Bits above
    // 0777 are not compared.
    if ((status.st_mode & 0777) != 0700)
        return QStringLiteral("its mode is %1, not 0700").arg(status.st_mode & 0777, 4, 8, QLatin1Char('0'));
#else
    const QFileInfo info(path);
    if (info.isSymLink())
        return QStringLiteral("it is a symbolic link");
    if (!info.isDir())
        return QStringLiteral("it is no folder");
#endif
    return std::nullopt;
}

void PrivateFiles::runCreatingPrivately(const std::function<void()> &work)
{
#ifdef Q_OS_LINUX
    bool ran = false;
    std::exception_ptr failure;
    std::thread thread([&] {
        // Without CLONE_FS this thread's umask would be the process's.
        if (::unshare(CLONE_FS) != 0)
            return;
        ::umask(077);
        ran = true;
        // An exception leaving the thread's function would end the process, so it is kept and
        // rethrown to the caller after join().
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    thread.join();
    if (failure)
        std::rethrow_exception(failure);
    // `ran` stays false only when unshare() failed, before `work` started, so `work` is not run
    // twice.
    if (ran)
        return;
    static std::once_flag logged;
    std::call_once(logged, [] {
        qCWarning(lcPlatform, "PrivateFiles: no thread may have a umask of its own here; files that "
                              "libraries create take the process's umask");
    });
#endif
    work();
}

bool PrivateFiles::tighten(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return true;
    const QFileDevice::Permissions wanted = info.isDir() ? kFolderMode : kFileMode;
    // permissions() also reports what the current user may do, in bits outside these nine; without
    // the mask the comparison with `wanted` would fail on files whose mode is already right.
    constexpr QFileDevice::Permissions kModeBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    return (info.permissions() & kModeBits) == wanted || QFile::setPermissions(path, wanted);
}

void PrivateFiles::tightenBoxFiles(const QString &folder, const QString &boxName)
{
    const QDir dir(folder);
    // Box `keys` matches keys.qelt and keys.qelt.tmp but not keys2.qelt. Folders are matched too,
    // yet what lies inside them is not visited.
    const QStringList names
        = dir.entryList({ boxName + QStringLiteral(".qelt*"), boxName + QStringLiteral(".lock*") },
            QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : names) {
        if (!tighten(dir.filePath(name)))
            qCWarning(lcPlatform).noquote()
                << "PrivateFiles: the permissions of" << name << "could not be tightened";
    }
}

PrivateSaveFile::PrivateSaveFile(QString path)
    : m_path(std::move(path))
{ }

PrivateSaveFile::~PrivateSaveFile()
{
    discard();
}

bool PrivateSaveFile::open()
{
    discard();
    m_error.clear();
    if (m_path.isEmpty()) {
        m_error = QStringLiteral("no file name");
        return false;
    }
    for (int i = 0; i < kNameTries; ++i) {
        // In the target's folder, so that the rename in commit() stays on one file system.
        const QString suffix = QString::number(QRandomGenerator::global()->generate(), 36);
        m_file.setFileName(m_path + u'.' + suffix + QStringLiteral(".part"));
        if (PrivateFiles::openNew(m_file))
            return true;
        // With nothing at the name the failure has another cause, such as a missing folder, and a
        // new name would not help.
        const QFileInfo taken(m_file.fileName());
        if (!taken.exists() && !taken.isSymLink())
            break;
    }
    m_error = m_file.errorString();
    // The name may be that of another writer's file; left set, discard() would delete it.
    m_file.setFileName(QString());
    return false;
}

bool PrivateSaveFile::commit()
{
    if (!m_file.isOpen()) {
        m_error = QStringLiteral("the file is not open");
        return false;
    }
    bool written = m_file.error() == QFileDevice::NoError && m_file.flush();
#ifdef Q_OS_UNIX
    // On disk before it takes the target's name: a crash leaves the old file
    // or the whole new one, never an empty one under the name.
    written = written && ::fsync(m_file.handle()) == 0;
#endif
    if (!written) {
        m_error = m_file.errorString();
        discard();
        return false;
    }
    m_file.close();
    std::error_code error;
    // Replaces an existing target, which QFile::rename() refuses to do.
    std::filesystem::rename(
        QFileInfo(m_file.fileName()).filesystemFilePath(), QFileInfo(m_path).filesystemFilePath(), error);
    if (error) {
        m_error = QString::fromStdString(error.message());
        discard();
        return false;
    }
    // The part file is now the target: no name is left for discard() to remove.
    m_file.setFileName(QString());
    return true;
}

void PrivateSaveFile::cancel()
{
    discard();
}

void PrivateSaveFile::discard()
{
    if (m_file.fileName().isEmpty())
        return;
    m_file.close();
    QFile::remove(m_file.fileName());
    m_file.setFileName(QString());
}
