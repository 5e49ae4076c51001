// Preloaded into the tests of a ThreadSanitizer build: Debian's Qt is not instrumented, so ThreadSanitizer does
// not see QMutex order the threads. This library stands in for QMutex's exported lock functions (and for
// QWaitCondition::wait, which lets go of the mutex while it waits), forwards each call to Qt and tells
// ThreadSanitizer what happened. In a program without ThreadSanitizer (a helper started by a test) the
// annotations are absent and the calls only forward.
#include <dlfcn.h>

#include <QDeadlineTimer>
#include <QMutex>
#include <QReadWriteLock>
#include <QWaitCondition>

extern "C" {
void __tsan_mutex_pre_lock(void* addr, unsigned flags) __attribute__((weak));
void __tsan_mutex_post_lock(void* addr, unsigned flags, int recursion) __attribute__((weak));
int __tsan_mutex_pre_unlock(void* addr, unsigned flags) __attribute__((weak));
void __tsan_mutex_post_unlock(void* addr, unsigned flags) __attribute__((weak));
}

namespace {

constexpr unsigned kTryLock = 1 << 4;
constexpr unsigned kTryLockFailed = 1 << 5;

template <typename F> F next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool annotated()
{
    return __tsan_mutex_pre_lock != nullptr;
}

void beforeLock(void* m, unsigned flags = 0)
{
    if (annotated())
        __tsan_mutex_pre_lock(m, flags);
}
void afterLock(void* m, unsigned flags = 0)
{
    if (annotated())
        __tsan_mutex_post_lock(m, flags, 0);
}
void beforeUnlock(void* m)
{
    if (annotated())
        __tsan_mutex_pre_unlock(m, 0);
}
void afterUnlock(void* m)
{
    if (annotated())
        __tsan_mutex_post_unlock(m, 0);
}

} // namespace

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = next<void (*)(QMutex*)>("_ZN6QMutex4lockEv");
    beforeLock(this);
    real(this);
    afterLock(this);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = next<bool (*)(QMutex*, int)>("_ZN6QMutex7tryLockEi");
    beforeLock(this, kTryLock);
    const bool locked = real(this, timeout);
    afterLock(this, locked ? kTryLock : kTryLock | kTryLockFailed);
    return locked;
}

void QMutex::unlock() noexcept
{
    static const auto real = next<void (*)(QMutex*)>("_ZN6QMutex6unlockEv");
    beforeUnlock(this);
    real(this);
    afterUnlock(this);
}

bool QWaitCondition::wait(QMutex* lockedMutex, QDeadlineTimer deadline)
{
    static const auto real =
        next<bool (*)(QWaitCondition*, QMutex*, QDeadlineTimer)>("_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    beforeUnlock(lockedMutex);
    afterUnlock(lockedMutex);
    const bool woken = real(this, lockedMutex, deadline);
    beforeLock(lockedMutex);
    afterLock(lockedMutex);
    return woken;
}

bool QWaitCondition::wait(QMutex* lockedMutex, unsigned long time)
{
    static const auto real =
        next<bool (*)(QWaitCondition*, QMutex*, unsigned long)>("_ZN14QWaitCondition4waitEP6QMutexm");
    beforeUnlock(lockedMutex);
    afterUnlock(lockedMutex);
    const bool woken = real(this, lockedMutex, time);
    beforeLock(lockedMutex);
    afterLock(lockedMutex);
    return woken;
}
