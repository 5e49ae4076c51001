/*
 * Uses a file opened without sharing as a lock: the open handle is the lock, and closing it gives
 * the lock up. Handles travel as integers, so callers need no Windows types.
 */
#include "win32instancelock.h"

#include <windows.h>

#include <lmcons.h>

namespace win32 {

std::intptr_t invalidLockHandle()
{
    return reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
}

LockAttempt openLockFileExclusively(const std::wstring& path)
{
    LockAttempt attempt;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        attempt.outcome = LockOutcome::Locked;
        attempt.handle = reinterpret_cast<std::intptr_t>(file);
        return attempt;
    }
    // Read at once, before another system call can replace it. Only a sharing violation means that
    // someone else holds the file; a missing folder or denied access is a failure.
    attempt.error = GetLastError();
    attempt.outcome = attempt.error == ERROR_SHARING_VIOLATION ? LockOutcome::InUse : LockOutcome::Failed;
    return attempt;
}

void closeLockFile(std::intptr_t handle)
{
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}

std::wstring currentUserName()
{
    wchar_t buffer[UNLEN + 1] = {};
    // Goes in as the buffer's capacity and comes back as the length used: "alice" gives 6, so five
    // characters are returned.
    DWORD length = UNLEN + 1;
    if (!GetUserNameW(buffer, &length) || length == 0)
        return std::wstring();
    // The length counts the terminating null character.
    return std::wstring(buffer, length - 1);
}

} // namespace win32
