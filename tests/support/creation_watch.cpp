/*
 * Records the modes of new names in a folder through inotify, read by a thread that runs from the
 * constructor to the destructor. That thread fills `entries` under the mutex, and entries() copies
 * them after settle(), which makes a marker file and waits until the thread has read its event. As
 * inotify reports events in order, what was reported before the marker has been handled by then.
 */
#include "support/creation_watch.h"

#include <QFile>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Files the watch makes itself to know when it has read up to a point.
const QString kMarker = QStringLiteral(".creation-watch-");

} // namespace

struct CreationWatch::State
{
    QString folder;
    int inotify = -1;
    int wake = -1;
    std::thread reader;
    std::mutex mutex;
    std::condition_variable markerSeen;
    QMap<QString, Entry> entries;
    std::set<QString> markers;
    int nextMarker = 0;

    void read();
    void created(const QString &name);
};

void CreationWatch::State::created(const QString &name)
{
    // O_PATH holds the file even when it goes right after: its mode is the
    // one it was made with, unless something changes it (IN_ATTRIB tells).
    const int fd = ::open(QFile::encodeName(folder + u'/' + name).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat status {};
    const bool seen = fd >= 0 && ::fstat(fd, &status) == 0;
    if (fd >= 0)
        ::close(fd);
    std::lock_guard lock(mutex);
    // A new name gets its entry even when the file was gone before it could be opened; `times`
    // then stays 0 and notPrivate() does not judge its mode.
    Entry &entry = entries[name];
    if (!seen)
        return;
    ++entry.times;
    // Bits add up over repeated creations: 0600 and later 0644 leave 0644, so a narrow mode does
    // not hide an earlier wide one.
    entry.modes |= status.st_mode & 07777;
    entry.folder = S_ISDIR(status.st_mode);
}

void CreationWatch::State::read()
{
    alignas(struct inotify_event) char buffer[64 * 1024];
    pollfd fds[2] = { { inotify, POLLIN, 0 }, { wake, POLLIN, 0 } };
    for (;;) {
        if (::poll(fds, 2, -1) < 0)
            continue;
        // Looked at before inotify, so a stop request ends the thread even with events still
        // queued.
        if (fds[1].revents)
            return;
        const ssize_t size = ::read(inotify, buffer, sizeof buffer);
        for (ssize_t at = 0; at < size;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
            // Records vary in length: the fixed struct is followed by `len` bytes of padded name.
            // A record without a name concerns the folder itself and is skipped.
            at += ssize_t(sizeof(struct inotify_event) + event->len);
            if (event->len == 0)
                continue;
            const QString name = QFile::decodeName(event->name);
            if (name.startsWith(kMarker)) {
                if (event->mask & IN_CREATE) {
                    std::lock_guard lock(mutex);
                    markers.insert(name);
                    markerSeen.notify_all();
                }
                continue;
            }
            if (event->mask & (IN_CREATE | IN_MOVED_TO))
                created(name);
            if (event->mask & IN_ATTRIB) {
                std::lock_guard lock(mutex);
                // A file already there when the watch began has no entry, and operator[] alone
                // would make one for it.
                if (entries.contains(name))
                    entries[name].changedAfter = true;
            }
        }
    }
}

CreationWatch::CreationWatch(const QString &folder)
    : m_state(std::make_unique<State>())
{
    m_state->folder = folder;
    m_state->inotify = ::inotify_init1(IN_CLOEXEC);
    m_state->wake = ::eventfd(0, EFD_CLOEXEC);
    if (m_state->inotify < 0 || m_state->wake < 0
        || ::inotify_add_watch(
               m_state->inotify, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO | IN_ATTRIB)
            < 0)
        ADD_FAILURE() << "cannot watch " << folder.toStdString();
    // Started last, since the thread reads the folder and both descriptors without a lock. The
    // plain pointer stays valid because the destructor joins the thread before m_state goes.
    m_state->reader = std::thread([state = m_state.get()] { state->read(); });
}

CreationWatch::~CreationWatch()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_state->wake, &one, sizeof one);
    // The descriptors are closed after the join, as the thread uses them until then.
    m_state->reader.join();
    ::close(m_state->inotify);
    ::close(m_state->wake);
}

void CreationWatch::settle()
{
    // wait_for() below gives this mutex up while it waits; the thread needs it to record entries
    // and the marker.
    std::unique_lock lock(m_state->mutex);
    const QString name = kMarker + QString::number(m_state->nextMarker++);
    const QByteArray path = QFile::encodeName(m_state->folder + u'/' + name);
    // A fresh number and O_EXCL make sure the file is new, so that an IN_CREATE event follows.
    const int fd = ::open(path.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        ADD_FAILURE() << "cannot make " << path.constData();
        return;
    }
    ::close(fd);
    // Far beyond any wait for the reader thread: a bound, not a pause.
    if (!m_state->markerSeen.wait_for(
            lock, std::chrono::minutes(2), [&] { return m_state->markers.count(name) > 0; }))
        ADD_FAILURE() << "the watch never saw " << path.constData();
    ::unlink(path.constData());
}

QMap<QString, CreationWatch::Entry> CreationWatch::entries()
{
    // Comes before the lock: settle() takes the same mutex, which is not recursive.
    settle();
    std::lock_guard lock(m_state->mutex);
    return m_state->entries;
}

std::string CreationWatch::notPrivate()
{
    QStringList found;
    const QMap<QString, Entry> seen = entries();
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        const mode_t wanted = it->folder ? 0700 : 0600;
        if (it->times > 0 && it->modes != wanted)
            found.append(QStringLiteral("%1 was made %2").arg(it.key()).arg(it->modes, 4, 8, QLatin1Char('0')));
        if (it->changedAfter)
            found.append(it.key() + QStringLiteral(" had its mode changed after it was made"));
    }
    return found.join(QStringLiteral("; ")).toStdString();
}

ScopedUmask::ScopedUmask(mode_t mask)
    : m_saved(::umask(mask))
{ }

ScopedUmask::~ScopedUmask()
{
    ::umask(m_saved);
}

int modeOf(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}
