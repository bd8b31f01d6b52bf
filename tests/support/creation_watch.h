#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>

#include <sys/types.h>

// What another local user racing the client would find: the mode each file
// or folder has the moment it appears in a folder (created or moved in),
// read on a thread of its own as soon as the system reports it, and whether
// its mode or owner changed after (a chmod that narrowed it too late).
// Linux (inotify).
class CreationWatch
{
public:
    struct Entry
    {
        int times = 0; // creations seen while it still was there
        mode_t modes = 0; // the permission bits of each of them, together
        bool folder = false;
        bool changedAfter = false;
    };

    explicit CreationWatch(const QString &folder);
    ~CreationWatch();
    CreationWatch(const CreationWatch &) = delete;
    CreationWatch &operator=(const CreationWatch &) = delete;

    // Returns once every event up to now has been read.
    void settle();
    // What appeared up to now; settles first.
    QMap<QString, Entry> entries();
    // What was not the user's alone from its first byte (files 0600,
    // folders 0700) or was changed after, one entry after another; empty
    // when all was. Settles first.
    std::string notPrivate();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The process's umask for the life of a test, restored after.
class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask &) = delete;
    ScopedUmask &operator=(const ScopedUmask &) = delete;

private:
    mode_t m_saved;
};

// The permission bits of `path` (its own, links not followed); -1 when
// there is nothing.
int modeOf(const QString &path);
