#include "core/cache/client_temp_folder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

QString userPart()
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    user.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    return user.isEmpty() ? QString() : u'-' + user;
}

} // namespace

ClientTempFolder::ClientTempFolder()
    : ClientTempFolder(QDir::tempPath() + QStringLiteral("/velmora") + userPart())
{ }

ClientTempFolder::ClientTempFolder(QString path)
    : m_path(std::move(path))
{ }

QString ClientTempFolder::subfolder(const QString &name) const
{
    const QString folder = m_path + u'/' + name;
    if (!QFileInfo::exists(folder)) {
        QDir().mkpath(folder);
        // Cached pictures and files are the user's: nobody else reads them.
        const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        QFile::setPermissions(m_path, ownerOnly);
        QFile::setPermissions(folder, ownerOnly);
    }
    return folder;
}

qint64 ClientTempFolder::sizeBytes() const
{
    if (!QFileInfo(m_path).isDir())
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
    QDir dir(m_path);
    return !dir.exists() || dir.removeRecursively();
}
