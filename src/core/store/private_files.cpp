/*
 * Narrows the permissions of a box's files and folders to their owner, picking entries by name
 * pattern and going on past one that fails.
 */
#include "core/store/private_files.h"

#include "core/core_log.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

void PrivateFiles::tightenBoxFiles(const QString &folder, const QString &boxName)
{
    const QDir dir(folder);
    const QStringList names
        = dir.entryList({ boxName + QStringLiteral(".qelt*"), boxName + QStringLiteral(".lock*") },
            QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        const QFileInfo info(path);
        // Setting permissions follows a link, so without this skip the link's target, perhaps
        // outside the folder, would be changed.
        if (info.isSymLink())
            continue;
        const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner
            | (info.isDir() ? QFileDevice::ExeOwner : QFileDevice::Permissions());
        if (!QFile::setPermissions(path, owner))
            qCWarning(lcCore).noquote()
                << "PrivateFiles: the permissions of" << name << "could not be tightened";
    }
}
