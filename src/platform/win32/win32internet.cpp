/*
 * Tests for a connection by opening one of two sites through a WinINet session that lasts for one
 * call.
 */
#include "win32internet.h"

#include <windows.h>

#include <wininet.h>

namespace win32 {

bool checkInternetStatus(const std::wstring& firstSite, const std::wstring& secondSite)
{
    const HINTERNET internet = InternetOpenW(L"SP_InetStatus/1.0", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!internet)
        return false;

    HINTERNET url = InternetOpenUrlW(internet, firstSite.c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0);
    // The second site is tried only after the first fails, so a working first site costs one
    // request.
    if (!url)
        url = InternetOpenUrlW(internet, secondSite.c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0);

    if (url) {
        // The request handle belongs to the session and is closed before it.
        InternetCloseHandle(url);
        InternetCloseHandle(internet);
        return true;
    }
    InternetCloseHandle(internet);
    return false;
}

} // namespace win32
