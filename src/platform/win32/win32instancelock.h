#ifndef TAVIX_WIN32INSTANCELOCK_H
#define TAVIX_WIN32INSTANCELOCK_H

#include <cstdint>
#include <string>

namespace win32 {

enum class LockOutcome
{
    Locked,
    InUse,
    Failed
};

struct LockAttempt
{
    LockOutcome outcome = LockOutcome::Failed;
    std::intptr_t handle = 0; // the open file while Locked
    unsigned long error = 0;  // GetLastError() when Failed
};

std::intptr_t invalidLockHandle();

// Opens (creating when missing) the file for reading and writing with no sharing: while the handle is open,
// every other open of the file fails with a sharing violation (InUse). The handle is not inheritable; the
// system closes it when the process ends.
LockAttempt openLockFileExclusively(const std::wstring& path);
void closeLockFile(std::intptr_t handle);

// The name of the user this process runs as (GetUserNameW); empty when it cannot be had.
std::wstring currentUserName();

} // namespace win32

#endif // TAVIX_WIN32INSTANCELOCK_H
