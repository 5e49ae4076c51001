#pragma once

// Marks a heap object that lives until the process ends by design, so that LeakSanitizer does not report it
// (nor what it owns) at exit. Does nothing in builds without AddressSanitizer.

#include "platform/sanitizerbuild.h"

#ifdef TAVIX_ASAN_BUILD
#include <sanitizer/lsan_interface.h>
#endif

namespace Platform {

inline void keepUntilExit(const void* object)
{
#ifdef TAVIX_ASAN_BUILD
    __lsan_ignore_object(object);
#else
    (void)object;
#endif
}

} // namespace Platform
