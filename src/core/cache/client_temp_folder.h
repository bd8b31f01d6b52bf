#pragma once

#include <QString>

#include <optional>

// The client's own folder inside the platform's temporary folder. It holds
// every temporary file of the client (recordings, files saved for opening)
// and the stores of cached network pictures and files, so that data
// management can measure and clear the client's temporary data by this one
// folder and never touch anything else in the temporary folder.
//
// The temporary folder may be shared between the users of the machine, and
// anyone may have made a folder under the client's name before it did. So
// the folder and every folder inside are claimed each time they are asked
// for (PrivateFiles::claimFolder): made 0700 when missing, used only when
// they are real folders (never symbolic links), the user's own and 0700.
// When one is not, the client gives up the whole folder for a fresh one,
// made beside it under a name no one can guess, and logs why.
class ClientTempFolder
{
public:
    // "velmora-<user id>" in the current temporary folder: one per user of
    // the machine, whatever the environment says the user's name is.
    ClientTempFolder();
    explicit ClientTempFolder(QString path);

    // The folder in use now: the one asked for, or the fresh one that took
    // its place.
    QString path() const { return m_path; }
    // The folder `name` inside ("images", "files/deep"), claimed with the
    // client's folder. Empty when no private folder can be had (logged):
    // nothing may then be written.
    QString subfolder(const QString &name);

    // The lengths of all files below the folder, links not followed and
    // counting nothing; 0 when the folder does not exist or is not the
    // user's.
    qint64 sizeBytes() const;
    // Deletes the folder with everything in it. False when something stayed.
    // A folder that is not the user's (a link, another user's) is not the
    // client's to clear and is left alone.
    bool clear() const;

private:
    std::optional<QString> claim(const QString &name) const;
    bool moveToFreshFolder();
    bool isOwnFolder() const;

    QString m_asked;
    QString m_path;
};
