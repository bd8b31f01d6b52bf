#pragma once

#include <QString>
#include <QStringList>

class QDateTime;

// Files of a box that could not be opened are moved aside rather than
// deleted: what they hold may still be rescued, and a new box can be made in
// their place. A wipe of local data deletes them with the box.
class BoxFilesAside
{
public:
    // Renames the box's files in folder ("<box>.qelt", "<box>.qeltc" and the
    // copies recovery made, "<box>.qelt.recovered…") to "<file>.aside-<UTC
    // time>", `now` in UTC; returns the new paths. Throws std::runtime_error
    // when a file cannot be moved (the files not yet moved stay where they were).
    static QStringList setAside(const QString &folder, const QString &boxName, const QDateTime &now);
    // Deletes what setAside() left in folder; returns how many files went.
    static int deleteSetAside(const QString &folder, const QString &boxName);
};
