#ifndef TAVIX_INSTANCELOCK_H
#define TAVIX_INSTANCELOCK_H

#include <QString>
#include <QtGlobal>

namespace Platform {

// An exclusive hold on a lock file that the system gives up by itself when the holding process ends, however
// it ends: flock() on POSIX, the file opened without sharing on Windows. Nothing written in the file counts,
// so an empty, garbled or foreign file never keeps anyone out. The file itself stays where it is: removing
// it would let a process that opened it a moment before lock a file nobody else can find. The handle is
// not passed on to the programs this process starts.
class InstanceLock
{
public:
    enum class Result
    {
        Locked,        // this process holds the lock now
        HeldElsewhere, // another live process holds it
        Failed         // the file cannot be opened or locked at all (see errorString())
    };

    explicit InstanceLock(const QString& path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    Result tryLock();
    bool isLocked() const { return m_handle != invalidHandle(); }
    void unlock();
    QString path() const { return m_path; }
    QString errorString() const { return m_error; }

private:
    static qintptr invalidHandle();

    QString m_path;
    qintptr m_handle;
    QString m_error;
};

} // namespace Platform

#endif // TAVIX_INSTANCELOCK_H
