#include "core/cache/client_temp_folder.h"

#include "core/core_log.h"
#include "platform/private_files.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// Tries of a folder in a call to subfolder(): the one in use, then a fresh
// one. A fresh folder that fails too means the temporary folder is unusable.
constexpr int kFolderTries = 2;

QString defaultPath()
{
    QString name = QStringLiteral("velmora");
#ifdef Q_OS_UNIX
    // The user id, not $USER: unset or forged, a name would let two users
    // share one folder.
    name += u'-' + QString::number(::geteuid());
#endif
    return QDir::tempPath() + u'/' + name;
}

} // namespace

ClientTempFolder::ClientTempFolder()
    : ClientTempFolder(defaultPath())
{ }

ClientTempFolder::ClientTempFolder(QString path)
    : m_asked(std::move(path))
    , m_path(m_asked)
{ }

std::optional<QString> ClientTempFolder::claim(const QString &name) const
{
    QString level = m_path;
    if (std::optional<QString> problem = PrivateFiles::claimFolder(level))
        return QStringLiteral("the folder %1: %2").arg(level, *problem);
    // Each level is judged before anything is made below it.
    const QStringList parts = name.split(u'/', Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        level += u'/' + part;
        if (std::optional<QString> problem = PrivateFiles::claimFolder(level))
            return QStringLiteral("the folder %1: %2").arg(level, *problem);
    }
    return std::nullopt;
}

QString ClientTempFolder::subfolder(const QString &name)
{
    for (int i = 0; i < kFolderTries; ++i) {
        const std::optional<QString> problem = claim(name);
        if (!problem)
            return name.isEmpty() ? m_path : m_path + u'/' + name;
        qCWarning(lcCore).noquote() << "ClientTempFolder:" << *problem << "- it is not used";
        if (i + 1 < kFolderTries && !moveToFreshFolder())
            break;
    }
    return QString();
}

bool ClientTempFolder::moveToFreshFolder()
{
    // Made with mkdtemp's guarantees: a new name, 0700, nothing followed.
    QTemporaryDir fresh(m_asked + QStringLiteral("-XXXXXX"));
    if (!fresh.isValid()) {
        qCWarning(lcCore).noquote() << "ClientTempFolder: no fresh folder can be made:" << fresh.errorString();
        return false;
    }
    fresh.setAutoRemove(false);
    m_path = fresh.path();
    qCInfo(lcCore).noquote() << "ClientTempFolder: using the fresh folder" << m_path;
    return true;
}

// A real folder of the user's, whatever its mode: what sizeBytes() and
// clear() may walk through. A link planted at the name is never followed.
bool ClientTempFolder::isOwnFolder() const
{
    const QFileInfo info(m_path);
    if (info.isSymLink() || !info.isDir())
        return false;
#ifdef Q_OS_UNIX
    return info.ownerId() == ::geteuid();
#else
    return true;
#endif
}

qint64 ClientTempFolder::sizeBytes() const
{
    if (!isOwnFolder())
        return 0;
    qint64 total = 0;
    QDirIterator it(m_path, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (!info.isSymLink())
            total += info.size();
    }
    return total;
}

bool ClientTempFolder::clear() const
{
    return !isOwnFolder() || QDir(m_path).removeRecursively();
}
