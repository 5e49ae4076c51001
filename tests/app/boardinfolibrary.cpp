// A stand-in for the device library: APPAPI_GetBoardInfo returns what the test set (non-zero, a failure,
// until told otherwise) and counts its calls.
#if defined(_WIN32)
#define EXPORTED __declspec(dllexport)
#else
#define EXPORTED __attribute__((visibility("default")))
#endif
#include <cstdint>

namespace {
int g_result = 7;
int g_calls = 0;
} // namespace

extern "C" {
EXPORTED int APPAPI_GetBoardInfo(std::int32_t* first, std::int32_t* second, int flag)
{
    ++g_calls;
    if (!first || !second || *first != 0 || *second != 0 || flag != 0)
        return -100; // called the wrong way
    return g_result;
}
EXPORTED void boardInfoSetResult(int result)
{
    g_result = result;
}
EXPORTED int boardInfoCalls()
{
    return g_calls;
}
EXPORTED void boardInfoResetCalls()
{
    g_calls = 0;
}
}
