#ifndef TAVIX_WINCHECK_H
#define TAVIX_WINCHECK_H

// A very small test harness for the Windows test programs, which run under Wine without Qt: each case
// is a function; CHECK records a failure with its place and goes on; every case reports PASS or FAIL
// and the program exits non-zero when anything failed.

#include <cstdio>
#include <string>

namespace wincheck {

inline int& failuresInCase()
{
    static int count = 0;
    return count;
}

inline std::string& currentRow()
{
    static std::string row;
    return row;
}

inline void fail(const char* file, int line, const std::string& what)
{
    ++failuresInCase();
    std::printf("    FAIL %s%s%s:%d: %s\n", currentRow().c_str(), currentRow().empty() ? "" : " at ", file, line,
                what.c_str());
    std::fflush(stdout);
}

// Runs one case; true when it passed.
template <typename Case> bool run(const char* name, Case testCase)
{
    failuresInCase() = 0;
    currentRow().clear();
    std::printf("RUN  %s\n", name);
    std::fflush(stdout);
    testCase();
    const bool passed = failuresInCase() == 0;
    std::printf("%s %s\n", passed ? "PASS" : "FAIL", name);
    std::fflush(stdout);
    return passed;
}

inline std::string narrow(const std::wstring& text)
{
    std::string result;
    for (wchar_t c : text)
        result += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
    return result;
}

} // namespace wincheck

// A row of a table: failures inside are reported with the row's name.
#define ROW(name) wincheck::currentRow() = (name)

#define CHECK(condition)                                                                                               \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            wincheck::fail(__FILE__, __LINE__, #condition);                                                            \
    } while (0)

#define CHECK_EQUAL_W(actual, expected)                                                                                \
    do {                                                                                                               \
        const std::wstring a_ = (actual), e_ = (expected);                                                             \
        if (a_ != e_)                                                                                                  \
            wincheck::fail(__FILE__, __LINE__,                                                                         \
                           std::string(#actual) + " is \"" + wincheck::narrow(a_) + "\", expected \"" +                \
                               wincheck::narrow(e_) + "\"");                                                           \
    } while (0)

#define CHECK_EQUAL_N(actual, expected)                                                                                \
    do {                                                                                                               \
        const unsigned long long a_ = (actual), e_ = (expected);                                                       \
        if (a_ != e_)                                                                                                  \
            wincheck::fail(__FILE__, __LINE__,                                                                         \
                           std::string(#actual) + " is " + std::to_string(a_) + ", expected " + std::to_string(e_));   \
    } while (0)

#endif // TAVIX_WINCHECK_H
