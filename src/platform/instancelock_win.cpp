/*
 * Maps the outcome of the Win32 core's exclusive open to a Result and keeps the handle until
 * unlock().
 */
#include "instancelock.h"

#include "win32/win32instancelock.h"

namespace Platform {

qintptr InstanceLock::invalidHandle()
{
    return win32::invalidLockHandle();
}

InstanceLock::Result InstanceLock::tryLock()
{
    // Opening the file again would collide with our own exclusive handle and look like another
    // holder.
    if (isLocked())
        return Result::Locked;
    const win32::LockAttempt attempt = win32::openLockFileExclusively(m_path.toStdWString());
    switch (attempt.outcome) {
    case win32::LockOutcome::Locked:
        m_handle = attempt.handle;
        return Result::Locked;
    case win32::LockOutcome::InUse:
        return Result::HeldElsewhere;
    case win32::LockOutcome::Failed:
        break;
    }
    // Only the Failed outcome gets here; code 5 gives "Windows error 5".
    m_error = QStringLiteral("Windows error %1").arg(attempt.error);
    return Result::Failed;
}

void InstanceLock::unlock()
{
    if (!isLocked())
        return;
    win32::closeLockFile(m_handle);
    m_handle = invalidHandle();
}

} // namespace Platform
