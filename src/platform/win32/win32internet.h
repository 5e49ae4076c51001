#ifndef TAVIX_WIN32INTERNET_H
#define TAVIX_WIN32INTERNET_H

#include <string>

namespace win32 {

// WinINet with the system's proxy configuration and user agent "SP_InetStatus/1.0": opens the first
// site, and when that fails the second one, always from the network (never from a cache). True when
// either opened; nothing of the response is read. Keeps no state; callable from any thread.
bool checkInternetStatus(const std::wstring& firstSite, const std::wstring& secondSite);

} // namespace win32

#endif // TAVIX_WIN32INTERNET_H
