/*
 * Implements the lock with a non-blocking flock() on a descriptor that stays open for as long as
 * the lock is held.
 */
#include "instancelock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Platform {

qintptr InstanceLock::invalidHandle()
{
    return -1;
}

InstanceLock::Result InstanceLock::tryLock()
{
    // A second open would get its own descriptor, and flock() would then conflict with the lock
    // this object already holds.
    if (isLocked())
        return Result::Locked;
    const QByteArray encoded = QFile::encodeName(m_path);
    const int fd = ::open(encoded.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return Result::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        // Only this error means that someone else has the lock.
        if (error == EWOULDBLOCK)
            return Result::HeldElsewhere;
        m_error = QString::fromLocal8Bit(std::strerror(error));
        return Result::Failed;
    }
    m_handle = fd;
    return Result::Locked;
}

void InstanceLock::unlock()
{
    if (!isLocked())
        return;
    // Closing the last descriptor of the file releases the lock.
    ::close(static_cast<int>(m_handle));
    m_handle = invalidHandle();
}

} // namespace Platform
