/*
 * Writes a text crash report from inside a signal handler and then lets the signal end the
 * process. Installation stores the report folder and the UTC offset in globals, since looking them
 * up is not possible in a handler. On a fatal signal the handler builds a time-stamped path from
 * them, and a Writer on its own stack sends the signal details, backtrace and memory map to that
 * file. The folder, offset and alternate stack must be in place before the handlers are
 * registered, because a signal may arrive right after that.
 */
#include "crashhandler.h"

#include "platform.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

// Everything the signal handler touches is prepared at installation; the handler itself uses only
// async-signal-safe calls (open, write, read, close, time, sigaction, raise) and backtrace(), whose one
// unsafe step (loading the unwinder) is done once beforehand.

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t kMaxFolder = 4096;
constexpr int kMaxFrames = 128;
constexpr std::size_t kAltStackSize = 64 * 1024;

char g_folder[kMaxFolder]; // "<common>//Ombrel//", NUL-terminated
std::size_t g_folderLength = 0;
long g_utcOffset = 0; // seconds east of UTC, taken at installation
// Static because the kernel keeps using this memory for as long as the alternate stack is
// registered.
alignas(16) char g_altStack[kAltStackSize];
volatile std::sig_atomic_t g_reporting = 0; // a report is being written (a second fault writes none)

// A small fixed buffer that collects text and writes it to a descriptor.
struct Writer
{
    explicit Writer(int descriptor) : fd(descriptor) {}

    int fd;
    char buffer[512];
    std::size_t used = 0;

    void flush()
    {
        // write() may take only part of the data, so the loop goes on from the first unwritten
        // byte and repeats a call that a signal interrupted.
        std::size_t done = 0;
        while (done < used) {
            const ssize_t n = ::write(fd, buffer + done, used - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        // Reset even after a failed write: the rest is dropped, but put() can count on having room
        // again.
        used = 0;
    }
    void put(char c)
    {
        if (used == sizeof buffer)
            flush();
        buffer[used++] = c;
    }
    void text(const char* s)
    {
        while (*s)
            put(*s++);
    }
    void number(unsigned long long value, unsigned base = 10, int minDigits = 1)
    {
        char digits[32];
        int n = 0;
        // Digits come out lowest first and are emitted in reverse: 255 in base 16 gives f, f, and
        // 10 in base 16 gives a. The do-while makes zero print as one "0".
        do {
            const unsigned d = static_cast<unsigned>(value % base);
            digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
            value /= base;
        } while (value != 0 && n < 32);
        while (n < minDigits && n < 32)
            digits[n++] = '0';
        while (n > 0)
            put(digits[--n]);
    }
    void signedNumber(long long value)
    {
        if (value < 0) {
            put('-');
            // Negating the smallest long long would overflow, so 1 is added before the negation
            // and again after the conversion: -5 becomes -4, then 4, then 5.
            number(static_cast<unsigned long long>(-(value + 1)) + 1);
        } else {
            number(static_cast<unsigned long long>(value));
        }
    }
};

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

// Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
void civilFromDays(long long days, long long& year, unsigned& month, unsigned& day)
{
    // Moves day 0 to 0000-03-01. With years starting in March the leap day comes last and does not
    // disturb the month arithmetic. For 1970-01-01 this gives 719468, which is era 4, day 135080
    // of the era.
    days += 719468;
    // Division truncates toward zero, so negative days are shifted first to round down; an era is
    // 400 years, or 146097 days.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days before dividing by 365, which keeps the result within 0 to 399. Day
    // 135080 gives 134991 / 365 = 369.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Counts months from March = 0. Day of year 306 gives month 10, which is January, day 1;
    // January and February belong to the next civil year, so 369 + 1600 + 1 = 1970.
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<long long>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

// "<folder>yyyy.mm.dd.hh.mm.ss.coreP.dmp" of the local time, into out (NUL-terminated).
bool buildReportPath(char* out, std::size_t size)
{
    const long long local = static_cast<long long>(::time(nullptr)) + g_utcOffset;
    long long days = local / 86400;
    long long seconds = local % 86400;
    // The remainder is negative before 1970: -1 becomes second 86399 of day -1, that is 23:59:59
    // on the day before.
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    long long year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(days, year, month, day);

    char stamp[64];
    std::size_t n = 0;
    auto two = [&](unsigned v) {
        stamp[n++] = static_cast<char>('0' + v / 10 % 10);
        stamp[n++] = static_cast<char>('0' + v % 10);
        stamp[n++] = '.';
    };
    const unsigned y = static_cast<unsigned>(year < 0 ? 0 : year % 10000);
    stamp[n++] = static_cast<char>('0' + y / 1000);
    stamp[n++] = static_cast<char>('0' + y / 100 % 10);
    stamp[n++] = static_cast<char>('0' + y / 10 % 10);
    stamp[n++] = static_cast<char>('0' + y % 10);
    stamp[n++] = '.';
    two(month);
    two(day);
    two(static_cast<unsigned>(seconds / 3600));
    two(static_cast<unsigned>(seconds / 60 % 60));
    two(static_cast<unsigned>(seconds % 60));
    static const char kName[] = "coreP.dmp";

    // sizeof kName includes the terminating NUL, so the check covers it and the last memcpy ends
    // the string.
    if (g_folderLength + n + sizeof kName > size)
        return false;
    std::memcpy(out, g_folder, g_folderLength);
    std::memcpy(out + g_folderLength, stamp, n);
    std::memcpy(out + g_folderLength + n, kName, sizeof kName);
    return true;
}

void copyFile(const char* path, Writer& out)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    // The chunks below go straight to the descriptor, so buffered text has to go out first to keep
    // its place.
    out.flush();
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(out.fd, chunk + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                break;
            done += w;
        }
    }
    ::close(fd);
}

void writeReport(int fd, int sig, const siginfo_t* info)
{
    Writer out(fd);
    out.text("TavixSoftwareUpdate crash report\n");
    out.text("signal: ");
    out.signedNumber(sig);
    out.text(" (");
    out.text(signalName(sig));
    out.text(")\ncode: ");
    out.signedNumber(info ? info->si_code : 0);
    out.text("\naddress: 0x");
    out.number(reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr), 16);
    out.text("\nprocess: ");
    out.signedNumber(static_cast<long long>(::getpid()));
    out.text("\nthread: ");
    out.signedNumber(static_cast<long long>(::syscall(SYS_gettid)));
    out.text("\n\nbacktrace:\n");
    // backtrace_symbols_fd writes to the descriptor itself, past the buffer; without this flush
    // its lines would come before the heading.
    out.flush();
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    out.text("\nmaps:\n");
    copyFile("/proc/self/maps", out);
    out.flush();
}

void crashSignalHandler(int sig, siginfo_t* info, void*)
{
    // The calls below may change errno, which the interrupted code could still be using if the
    // handler returns to it.
    const int savedErrno = errno;
    char path[kMaxFolder + 64];
    const bool first = g_reporting == 0;
    // Set before any work and never cleared, so a fault of another kind during the report skips
    // the writing and goes straight to the default action.
    g_reporting = 1;
    if (first && g_folderLength > 0 && buildReportPath(path, sizeof path)) {
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            writeReport(fd, sig, info);
            ::close(fd);
        }
    }
    // End as the process would have without us: default action, then the same signal again. For a
    // fault the re-raised signal is delivered on return (or the faulting instruction repeats).
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
    errno = savedErrno;
    ::raise(sig);
}

} // namespace

namespace Platform {

void installCrashHandler()
{
    // The folder is never created here: without "Ombrel" there is no report.
    const QByteArray folder = QFile::encodeName(commonAppDataDir() + QStringLiteral("//Ombrel//"));
    // Strictly less, to leave room for the NUL. A longer folder sets the length to 0, which makes
    // the handler skip the report.
    if (static_cast<std::size_t>(folder.size()) < kMaxFolder) {
        std::memcpy(g_folder, folder.constData(), static_cast<std::size_t>(folder.size()));
        g_folder[folder.size()] = '\0';
        g_folderLength = static_cast<std::size_t>(folder.size());
    } else {
        g_folderLength = 0;
    }

    ::tzset();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // When the conversion fails the offset stays 0 and file names carry UTC.
    if (::localtime_r(&now, &local))
        g_utcOffset = local.tm_gmtoff;

    // Load the unwinder now; the first backtrace() may allocate.
    void* warmUp[1];
    ::backtrace(warmUp, 1);

    // A stack of its own, so that a stack overflow can still be reported.
    stack_t stack;
    std::memset(&stack, 0, sizeof stack);
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = crashSignalHandler;
    // SA_SIGINFO selects the three-argument handler, which supplies the fault address; SA_ONSTACK
    // makes it run on the alternate stack.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // No other signals are blocked during the handler; the signal being handled is blocked by the
    // system until it returns.
    sigemptyset(&action.sa_mask);
    for (int sig : kFatalSignals)
        ::sigaction(sig, &action, nullptr);
}

} // namespace Platform
