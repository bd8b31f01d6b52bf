#pragma once

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Holds a file so that deleting it fails, until the holder goes. For a user
// the file's folder is made read-only; root ignores modes, so for root the
// file gets the immutable attribute instead. held() is false when the file
// system offers neither (a test then skips the case).
class UndeletableFile
{
public:
    explicit UndeletableFile(QString path)
        : m_path(std::move(path))
    {
        if (::geteuid() != 0) {
            m_folder = QFileInfo(m_path).absolutePath();
            m_held = QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            return;
        }
        m_held = setImmutable(true);
    }
    ~UndeletableFile()
    {
        if (!m_held)
            return;
        if (m_folder.isEmpty())
            setImmutable(false);
        else
            QFile::setPermissions(
                m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    UndeletableFile(const UndeletableFile &) = delete;
    UndeletableFile &operator=(const UndeletableFile &) = delete;

    bool held() const { return m_held; }

private:
    bool setImmutable(bool on) const
    {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NOFOLLOW);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    QString m_path;
    QString m_folder;
    bool m_held = false;
};
