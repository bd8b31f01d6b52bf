#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <functional>
#include <optional>

// What the client writes outside the box (preferences, cached pictures and
// files, exported keys and history backups) is the user's alone: files
// 0600, folders 0700, whatever the umask, from their first byte. Nothing is
// made wider and narrowed after: another user who opens it in between keeps
// what they read. Every writer creates its files and folders through here.
class PrivateFiles
{
public:
    static constexpr QFileDevice::Permissions kFileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    static constexpr QFileDevice::Permissions kFolderMode = kFileMode | QFileDevice::ExeOwner;

    // Opens `file` for writing as a new file of mode 0600. Fails when
    // anything (a symbolic link too) is already at its name.
    static bool openNew(QFile &file);

    // Writes `bytes` as the whole of `path`, or leaves `path` as it was (see
    // PrivateSaveFile). False with the reason in `error` on failure.
    static bool writeWhole(const QString &path, QByteArrayView bytes, QString *error = nullptr);

    // Makes the missing folders of `path`, each 0700. Folders that were
    // there are left as they are. False when `path` is no folder after.
    static bool makeFolder(const QString &path);

    // `path` as a folder of the user's alone, made (see makeFolder) when
    // missing: a real folder (never a symbolic link), owned by the user, of
    // mode 0700. Why it is not, or nothing when it is.
    static std::optional<QString> claimFolder(const QString &path);

    // Runs `work`, which creates files through code that takes no mode for
    // them (QSettings and its lock file), so that what it creates is 0600
    // (folders 0700) from the first byte. On Linux `work` runs on a thread
    // of its own that has its own umask; the process's umask, which other
    // threads create their files under, never changes. Where no thread can
    // have its own umask, `work` runs as it is (logged once).
    static void runCreatingPrivately(const std::function<void()> &work);

    // A file or folder left by an older client, created with the umask's
    // modes, becomes the user's alone (0600, folders 0700); a symbolic link
    // is left alone. False when it could not be changed.
    static bool tighten(const QString &path);
    // tighten() for every file of the box `boxName` in `folder` (the box,
    // its lock and compaction files, recovered copies and what was set
    // aside). Failures are logged, never thrown.
    static void tightenBoxFiles(const QString &folder, const QString &boxName);
};

// A file written whole or not at all, like QSaveFile, but private from its
// first byte: the bytes go into a new 0600 file beside `path` (made only
// where nothing was, so never through a link), which commit() puts in
// place of `path` in one step. Dropped or cancelled before commit(), it
// leaves `path` as it was and nothing beside it.
class PrivateSaveFile
{
public:
    explicit PrivateSaveFile(QString path);
    ~PrivateSaveFile();
    PrivateSaveFile(const PrivateSaveFile &) = delete;
    PrivateSaveFile &operator=(const PrivateSaveFile &) = delete;

    bool open();
    // What the bytes are written to between open() and commit().
    QIODevice *device() { return &m_file; }
    // The new file while it is written.
    QString partPath() const { return m_file.fileName(); }
    // Flushes and syncs the bytes, then replaces `path` with them.
    bool commit();
    void cancel();
    QString errorString() const { return m_error; }

private:
    void discard();

    QString m_path;
    QFile m_file;
    QString m_error;
};
