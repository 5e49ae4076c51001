#ifndef TAVIX_WIN32PATHS_H
#define TAVIX_WIN32PATHS_H

#include <string>

namespace win32 {

// %ALLUSERSPROFILE% when set and not empty, else the CSIDL_COMMON_APPDATA folder (not created);
// empty when neither can be had.
std::wstring commonAppDataDir();

} // namespace win32

#endif // TAVIX_WIN32PATHS_H
