#include "core/cache/client_temp_folder.h"

#include "core/core_log.h"
#include "platform/private_files.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <limits>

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

// A real folder of the user's, whatever its mode, is what the walk and
// clear() may go through. A link planted at the name is never followed: in
// the shared temporary folder anyone may have put one there, and removing
// through it would empty its target.
ClientTempFolder::Kind ClientTempFolder::kind() const
{
    const QFileInfo info(m_path);
    if (!info.exists() && !info.isSymLink())
        return Kind::missing;
    bool own = !info.isSymLink() && info.isDir();
#ifdef Q_OS_UNIX
    own = own && info.ownerId() == ::geteuid();
#endif
    if (own)
        return Kind::own;
    qCWarning(lcCore).noquote() << "ClientTempFolder:" << m_path
                                << "is a link or not the user's own folder: it is neither measured nor cleared";
    return Kind::foreign;
}

ClientTempFolder::SizeWalk::SizeWalk(const ClientTempFolder &folder)
{
    if (folder.kind() != Kind::own)
        return;
    // Links are listed (to count nothing) but never entered.
    m_entries = std::make_unique<QDirIterator>(folder.m_path,
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
}

ClientTempFolder::SizeWalk::~SizeWalk() = default;

bool ClientTempFolder::SizeWalk::step(int entries)
{
    if (!m_entries)
        return false;
    for (int i = 0; i < entries; ++i) {
        if (!m_entries->hasNext()) {
            m_entries.reset();
            return false;
        }
        m_entries->next();
        const QFileInfo info = m_entries->fileInfo();
        if (!info.isSymLink())
            m_total += info.size();
    }
    return true;
}

qint64 ClientTempFolder::sizeBytes() const
{
    SizeWalk walk(*this);
    while (walk.step(std::numeric_limits<int>::max())) { }
    return walk.total();
}

bool ClientTempFolder::clear() const
{
    switch (kind()) {
    case Kind::missing:
        return true;
    case Kind::foreign:
        return false;
    case Kind::own:
        break;
    }
    // Qt removes a link inside as an entry of its own and never descends
    // into it.
    if (QDir(m_path).removeRecursively())
        return true;
    qCWarning(lcCore).noquote() << "ClientTempFolder: something in" << m_path << "could not be deleted";
    return false;
}
