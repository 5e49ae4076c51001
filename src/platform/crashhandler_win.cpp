/*
 * Passes the installation on to the Win32 core's crash filter.
 */
#include "crashhandler.h"

#include "win32/win32crash.h"

namespace Platform {

void installCrashHandler()
{
    win32::installCrashFilter();
}

} // namespace Platform
