/*
 * Renames a box's files with a time-stamped marker so that the box's name is free again, and later
 * finds the renamed entries by that marker and deletes them. The two steps share nothing but the
 * marker in the names on disk: if its text changed, entries set aside earlier would no longer be
 * found.
 */
#include "core/store/box_files_aside.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace {

const QLatin1String kAsideMarker(".aside-");

QStringList boxFiles(const QDir &dir, const QString &boxName)
{
    QStringList files;
    for (const QString &name : { boxName + QStringLiteral(".qelt"), boxName + QStringLiteral(".qeltc") }) {
        if (QFileInfo::exists(dir.filePath(name)))
            files.append(name);
    }
    const QStringList recovered = dir.entryList({ boxName + QStringLiteral(".qelt.recovered*") },
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : recovered) {
        // A recovery copy set aside before matches the pattern too; it must not be moved a second
        // time.
        if (!name.contains(kAsideMarker))
            files.append(name);
    }
    return files;
}

} // namespace

QStringList BoxFilesAside::setAside(const QString &folder, const QString &boxName, const QDateTime &now)
{
    const QDir dir(folder);
    const QString stamp = now.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QStringList moved;
    for (const QString &name : boxFiles(dir, boxName)) {
        QString target = dir.filePath(name + kAsideMarker + stamp);
        // Two runs within one second get the same stamp: the second target ends in "-2", the next
        // in "-3".
        for (int n = 2; QFileInfo::exists(target); ++n)
            target = dir.filePath(name + kAsideMarker + stamp + u'-' + QString::number(n));
        if (!QDir().rename(dir.filePath(name), target))
            throw std::runtime_error("cannot move " + dir.filePath(name).toStdString() + " aside");
        moved.append(target);
    }
    return moved;
}

int BoxFilesAside::deleteSetAside(const QString &folder, const QString &boxName)
{
    const QDir dir(folder);
    int deleted = 0;
    const QStringList names = dir.entryList({ boxName + QStringLiteral(".qelt*") + kAsideMarker + u'*' },
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        // An entry that cannot be removed is left out of the count and does not stop the others.
        const bool removed = QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
        if (removed)
            ++deleted;
    }
    return deleted;
}
