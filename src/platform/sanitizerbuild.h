#pragma once

// TAVIX_ASAN_BUILD is defined when this file is compiled with AddressSanitizer (and so LeakSanitizer).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVIX_ASAN_BUILD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(TAVIX_ASAN_BUILD)
#define TAVIX_ASAN_BUILD 1
#endif
