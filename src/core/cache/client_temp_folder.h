#pragma once

#include <QString>

#include <memory>
#include <optional>

class QDirIterator;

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

    // Adds up the lengths of the files below the folder a slice of entries
    // at a time, so that a caller on the UI thread can let the window paint
    // between slices. Links are never followed and count nothing; a folder
    // that is missing, or not the user's own, measures 0 (the latter logged).
    class SizeWalk
    {
    public:
        explicit SizeWalk(const ClientTempFolder &folder);
        ~SizeWalk();
        SizeWalk(const SizeWalk &) = delete;
        SizeWalk &operator=(const SizeWalk &) = delete;

        // Looks at up to `entries` more entries; false once nothing is left.
        bool step(int entries);
        qint64 total() const { return m_total; }

    private:
        std::unique_ptr<QDirIterator> m_entries;
        qint64 m_total = 0;
    };

    // The whole walk in one go.
    qint64 sizeBytes() const;
    // Deletes the folder with everything in it; a link inside goes itself,
    // never what it points to. True when the folder is gone or never was.
    // A folder that is not the user's (a link planted at its name, another
    // user's) is not the client's to clear: it is left alone, logged, and
    // answers false, as does a folder of which something stayed.
    bool clear() const;

private:
    enum class Kind { missing, own, foreign };
    // Logs a folder that is there but not the user's own.
    Kind kind() const;
    std::optional<QString> claim(const QString &name) const;
    bool moveToFreshFolder();

    QString m_asked;
    QString m_path;
};
