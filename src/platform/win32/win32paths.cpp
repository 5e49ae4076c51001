/*
 * Finds the data folder shared by all users, from the environment first and the shell second.
 */
#include "win32paths.h"

#include <windows.h>
#include <shlobj.h>

namespace win32 {

std::wstring commonAppDataDir()
{
    wchar_t buffer[32768];
    const DWORD length = GetEnvironmentVariableW(L"ALLUSERSPROFILE", buffer, 32768);
    // When the buffer is too small, the call returns the size it needs, and the buffer holds no
    // usable value.
    if (length > 0 && length < 32768)
        return std::wstring(buffer, length);

    wchar_t folder[MAX_PATH] = {};
    if (SHGetSpecialFolderPathW(nullptr, folder, CSIDL_COMMON_APPDATA, FALSE))
        return std::wstring(folder);
    return std::wstring();
}

} // namespace win32
