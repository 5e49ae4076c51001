#pragma once

// Marks a heap object that lives until the process ends by design, so that LeakSanitizer does not report it
// (nor what it owns) at exit. Does nothing in builds without AddressSanitizer.

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVIX_HAS_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(TAVIX_HAS_LSAN)
#define TAVIX_HAS_LSAN 1
#endif

#ifdef TAVIX_HAS_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace Platform {

inline void keepUntilExit(const void* object)
{
#ifdef TAVIX_HAS_LSAN
    __lsan_ignore_object(object);
#else
    (void)object;
#endif
}

} // namespace Platform
