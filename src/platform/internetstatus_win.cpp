/*
 * Converts both addresses to wide strings and leaves the opening to the Win32 core.
 */
#include "internetstatus.h"

#include "win32/win32internet.h"

namespace Platform {

bool checkInternetStatus(const QString& firstSite, const QString& secondSite)
{
    return win32::checkInternetStatus(firstSite.toStdWString(), secondSite.toStdWString());
}

} // namespace Platform
