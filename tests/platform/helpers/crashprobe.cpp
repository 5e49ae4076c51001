// Installs the crash handler, then fails in the way its argument names: "segv" (null dereference),
// "abort", "ill" (trap instruction) or "fpe" (integer division by zero).
#include "platform/crashhandler.h"

#include <cstdlib>
#include <cstring>

// The faults must reach the processor: UndefinedBehaviorSanitizer would otherwise report the division by zero
// and the null dereference and end the program before the signal is raised.
extern "C" __attribute__((noinline, no_sanitize("undefined"))) int crashProbeFault(const char* mode)
{
    if (std::strcmp(mode, "abort") == 0)
        std::abort();
    if (std::strcmp(mode, "ill") == 0)
        __builtin_trap();
    if (std::strcmp(mode, "fpe") == 0) {
        volatile int numerator = 7;
        volatile int zero = 0;
        volatile int result = numerator / zero;
        return result;
    }
    volatile int* nothing = nullptr;
    return *nothing;
}

int main(int argc, char** argv)
{
    Platform::installCrashHandler();
    return crashProbeFault(argc > 1 ? argv[1] : "segv");
}
