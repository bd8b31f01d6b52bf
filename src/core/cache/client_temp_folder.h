#pragma once

#include <QString>

// The client's own folder inside the platform's temporary folder. It holds
// every temporary file of the client (recordings, files saved for opening)
// and the stores of cached network pictures and files, so that data
// management can measure and clear the client's temporary data by this one
// folder and never touch anything else in the temporary folder.
class ClientTempFolder
{
public:
    // The client's folder in the current temporary folder: one per user of
    // the machine, since a temporary folder may be shared between users.
    ClientTempFolder();
    explicit ClientTempFolder(QString path);

    QString path() const { return m_path; }
    // A folder inside, made (with its parents) when missing; owner-only.
    QString subfolder(const QString &name) const;

    // The lengths of all files below the folder, links not followed and
    // counting nothing; 0 when the folder does not exist.
    qint64 sizeBytes() const;
    // Deletes the folder with everything in it. False when something stayed.
    bool clear() const;

private:
    QString m_path;
};
