// The Windows test program of the Qt-free Win32 core, cross-built with mingw-w64 and run under Wine.
// Without arguments it runs every case and exits non-zero when one failed. With a switch it is one of the
// child processes the cases start:
//   --sleep <ms>                             sleeps, then exits with code 3
//   --crash                                  installs the crash filter and writes through a null pointer
//   --record <ms> <code> <marker> [args...]  sleeps, writes "<current folder>\n<args>" to the marker file,
//                                            exits with <code>
// A copy of it named tavixstandin.exe started without arguments writes its current folder to
// "standin-opened.txt" in that folder (the shell's "open" passes no arguments).
// A copy named tasklist.exe beside it stands in for the system's task list (Wine's own prints nothing):
// it lists the Toolhelp snapshot in tasklist's table form, in the console code page; with
// TAVIX_TASKLIST=large it adds 300000 bytes of padding lines, with TAVIX_TASKLIST=hang it then never ends.

#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/win32/win32crash.h"
#include "platform/win32/win32internet.h"
#include "platform/win32/win32paths.h"
#include "platform/win32/win32processes.h"

#include "wincheck.h"

#include <windows.h>

#include <tlhelp32.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- Small helpers -----------------------------------------------------------------------------------

std::wstring selfPath()
{
    // A null module handle asks for the running executable, so a renamed copy gets its own path
    // here. wmain relies on that to pick a mode by file name. The path is limited to MAX_PATH
    // characters.
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    return std::wstring(buffer, length);
}

std::wstring baseName(const std::wstring& path)
{
    // Either kind of slash ends the folder part, so C:\a/b.exe gives b.exe. A path without a slash
    // comes back whole, and one that ends in a slash gives an empty name.
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring currentDir()
{
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, buffer);
    return std::wstring(buffer, length);
}

// A fresh, empty folder below the temporary folder.
std::wstring makeTempDir(const std::wstring& name)
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    static int serial = 0;
    // The process id keeps two runs apart and the serial keeps two calls in one run apart, for
    // example tavix-win32core-312-2-common. GetTempPathW returns its path with a trailing
    // backslash, so none is added before the name.
    const std::wstring dir = std::wstring(temp) + L"tavix-win32core-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                             std::to_wstring(++serial) + L"-" + name;
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

bool fileExists(const std::wstring& path)
{
    // True for folders as well as files; testWriteCrashDump uses that to see that no folder was
    // made.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string readFile(const std::wstring& path)
{
    // Sharing for reading and writing lets the open succeed while another handle still has the
    // file open for writing. A file that cannot be opened gives an empty string, which a caller
    // cannot tell from an empty file.
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    std::string content;
    char buffer[65536];
    DWORD read = 0;
    // At the end of a file ReadFile succeeds with zero bytes, so the byte count has to be tested
    // as well as the result, or the loop would not end.
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        content.append(buffer, read);
    CloseHandle(file);
    return content;
}

bool writeFile(const std::wstring& path, const std::string& content)
{
    // CREATE_ALWAYS cuts an existing file to nothing first, and the share mode of 0 keeps others
    // from opening it until the handle is closed.
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == content.size();
}

std::string utf8(const std::wstring& text)
{
    // The first call has no buffer and returns the number of bytes needed; the second fills a
    // string of that size. Because the length is passed explicitly, no terminating null is
    // counted. Empty text gives size 0, and the second call is skipped.
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &result[0], size, nullptr,
                            nullptr);
    return result;
}

// The names in a folder, without "." and "..".
std::vector<std::wstring> listDir(const std::wstring& dir)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found = {};
    // A folder that is missing or cannot be read gives an empty list, the same as an empty folder.
    const HANDLE search = FindFirstFileW((dir + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(search, &found));
    // A search handle has to be closed with FindClose; CloseHandle is not valid for it.
    FindClose(search);
    return names;
}

// Sets (or, with nullptr, removes) an environment variable for the life of the object.
class ScopedEnvironment
{
public:
    // Changes the environment of this process. Child passes no environment of its own, so a child
    // gets the changed value by inheritance, provided it is started while this object is alive.
    ScopedEnvironment(const wchar_t* name, const wchar_t* value) : m_name(name)
    {
        wchar_t buffer[32768];
        const DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
        m_hadValue = length > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
        // The buffer has room for 32767 characters and a terminator. A return value of 32768 or
        // more would be the size needed and not a count of characters copied, so it must not be
        // used as a length.
        m_oldValue.assign(buffer, length < 32768 ? length : 0);
        SetEnvironmentVariableW(name, value);
    }
    // A null value removes the variable, so one that did not exist before is missing again
    // afterwards and not merely empty.
    ~ScopedEnvironment() { SetEnvironmentVariableW(m_name.c_str(), m_hadValue ? m_oldValue.c_str() : nullptr); }
    // Not copyable: a second object would restore the old value a second time, at the end of its
    // own life.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::wstring m_name;
    std::wstring m_oldValue;
    bool m_hadValue = false;
};

// A child process started with CreateProcessW; terminated (exit code 99) if still running at the end.
class Child
{
public:
    Child(const std::wstring& program, const std::wstring& arguments)
    {
        // The program path is quoted because it may contain spaces. It becomes argv[0] of the
        // child, which puts the switch at argv[1], where wmain looks for it.
        std::wstring commandLine = L"\"" + program + L"\" " + arguments;
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        // CreateProcessW may write into the command line, so it gets the string's own buffer and
        // not a constant. The null environment and folder mean that the child takes over those of
        // this process. The thread handle is not needed and is closed at once.
        if (CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &m_info))
            CloseHandle(m_info.hThread);
        else
            m_info = PROCESS_INFORMATION();
    }
    ~Child()
    {
        // A zero timeout only asks whether the child is still running. One that has already ended
        // keeps its exit code, and in both cases the handle is closed here, as this object owns
        // it.
        if (m_info.hProcess) {
            if (WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT)
                TerminateProcess(m_info.hProcess, 99);
            CloseHandle(m_info.hProcess);
        }
    }
    // Not copyable, since two owners would close the same process handle twice. This is why
    // testTerminateProcessesByName keeps its children behind unique_ptr.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return m_info.hProcess != nullptr; }
    unsigned long pid() const { return m_info.dwProcessId; }
    // True when it ended within the time; its exit code in *code.
    bool waitForEnd(DWORD timeoutMs, DWORD* code) const
    {
        // False means either that the child never started or that the time ran out. *code is left
        // as it was in both cases, so a caller's preset value survives.
        if (!m_info.hProcess || WaitForSingleObject(m_info.hProcess, timeoutMs) != WAIT_OBJECT_0)
            return false;
        GetExitCodeProcess(m_info.hProcess, code);
        return true;
    }

private:
    // A null hProcess stands for "not started"; the constructor clears the whole structure when
    // CreateProcessW fails.
    PROCESS_INFORMATION m_info = {};
};

// A copy of this program under another name, for cases that look processes up by name.
std::wstring copyOfSelf(const std::wstring& dir, const std::wstring& name)
{
    // The copy contains the same wmain. Names other than tavixstandin.exe and tasklist.exe have no
    // meaning of their own there, so tavixsleeper.exe still obeys the --sleep switch. An existing
    // file of that name is overwritten.
    const std::wstring path = dir + L"\\" + name;
    CopyFileW(selfPath().c_str(), path.c_str(), FALSE);
    return path;
}

bool waitForFile(const std::wstring& path, DWORD timeoutMs)
{
    // The file is looked for before the clock is read, so a file that is already there counts even
    // with a timeout of 0. The 64-bit tick count does not wrap in practice.
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (!fileExists(path)) {
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(20);
    }
    return true;
}

// ---- Loopback HTTP server ----------------------------------------------------------------------------

// Answers every request on 127.0.0.1 with the given status, a two-byte body and a reply that a cache
// could keep for an hour; records how many requests came and the last one.
class LoopbackServer
{
public:
    explicit LoopbackServer(int status) : m_status(status)
    {
        // Winsock must be started before this runs; wmain does that before the first case. If any
        // step fails, the constructor returns with port 0 and no thread, and the destructor copes
        // with both.
        m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port. getsockname then reads the chosen number back
        // into the same structure, in network byte order.
        address.sin_port = 0;
        int length = sizeof address;
        if (m_socket == INVALID_SOCKET || bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_socket, 8) != 0 || getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        // Started last, when the socket is already listening, so a client may connect as soon as
        // the constructor returns. The thread keeps a pointer to this object, which is one reason
        // it cannot be copied.
        m_thread = std::thread([this] { serve(); });
    }
    ~LoopbackServer()
    {
        // Closing the listening socket makes the blocked accept fail, and that ends serve(). It
        // has to come before the join, which would otherwise wait for a thread that sits in
        // accept.
        closesocket(m_socket);
        if (m_thread.joinable())
            m_thread.join();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    unsigned short port() const { return m_port; }
    int requests() const { return m_requests; }
    std::string lastRequest() const
    {
        // The server thread assigns this string while the test thread may ask for it, so the copy
        // is made under the lock.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastRequest;
    }

private:
    void serve()
    {
        for (;;) {
            // Connections are handled one after another on this single thread; up to the backlog
            // given to listen, further ones wait. An invalid socket is the signal to stop.
            const SOCKET connection = accept(m_socket, nullptr, nullptr);
            if (connection == INVALID_SOCKET)
                return;
            // A client that connects and sends nothing holds the thread for 5 seconds per read at
            // most. Without the limit, such a client would also block the join in the destructor.
            const DWORD receiveTimeoutMs = 5000;
            setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&receiveTimeoutMs),
                       sizeof receiveTimeoutMs);
            std::string request;
            char buffer[2048];
            // Reads up to the blank line that ends the headers, which may arrive in several
            // pieces. A request body is not waited for. If the peer closes or the time runs out,
            // whatever came so far is still recorded, counted and answered.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const int received = recv(connection, buffer, sizeof buffer, 0);
                if (received <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(received));
            }
            {
                // The request is stored and counted before the reply goes out. A client that has
                // received the reply can therefore rely on requests() and lastRequest() to include
                // it.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_lastRequest = request;
            }
            ++m_requests;
            const std::string reply = "HTTP/1.1 " + std::to_string(m_status) +
                                      " Status\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n"
                                      "Cache-Control: max-age=3600\r\nConnection: close\r\n\r\nok";
            send(connection, reply.data(), static_cast<int>(reply.size()), 0);
            // Ends the sending direction first, so the client sees a regular end of data after the
            // two bytes of the body.
            shutdown(connection, SD_SEND);
            closesocket(connection);
        }
    }

    int m_status;
    SOCKET m_socket = INVALID_SOCKET;
    unsigned short m_port = 0;
    std::thread m_thread;
    // Atomic because the server thread increments it while the test thread reads it without the
    // mutex.
    std::atomic<int> m_requests{0};
    // Mutable so that lastRequest(), which is const, can lock it.
    mutable std::mutex m_mutex;
    std::string m_lastRequest;
};

// A loopback port on which nothing listens.
unsigned short closedPort()
{
    const SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    // Binding to port 0 reserves a free port and getsockname tells its number. The socket never
    // listens and is closed again, so a connection to that port finds no server.
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    closesocket(probe);
    return ntohs(address.sin_port);
}

std::wstring siteOn(unsigned short port)
{
    return L"http://127.0.0.1:" + std::to_wstring(port) + L"/";
}

// ---- Minidump reading --------------------------------------------------------------------------------

std::uint32_t readU32(const std::string& data, std::size_t offset)
{
    std::uint32_t value = 0;
    // An offset too close to the end gives 0 instead of a read past the data. An empty dump thus
    // has a stream count of 0, and findStream finds nothing. memcpy is used because the offset
    // need not be aligned.
    if (offset + 4 <= data.size())
        std::memcpy(&value, data.data() + offset, 4);
    return value;
}

// The offset of the first stream of the type in the dump, or 0 when there is none.
std::size_t findStream(const std::string& dump, std::uint32_t type)
{
    // A minidump header holds the number of streams at offset 8 and the file offset of the stream
    // directory at offset 12.
    const std::uint32_t count = readU32(dump, 8);
    const std::uint32_t directory = readU32(dump, 12);
    for (std::uint32_t i = 0; i < count; ++i) {
        // A directory entry has 12 bytes: type, size and file offset of the stream. With the
        // directory at 32, the entry for i = 2 starts at 32 + 24 = 56 and its stream offset is
        // read at 64.
        const std::size_t entry = directory + 12 * static_cast<std::size_t>(i);
        // A damaged count could lead past the end of the dump, so the walk stops at the first
        // entry that does not fit.
        if (entry + 12 > dump.size())
            break;
        if (readU32(dump, entry) == type)
            return readU32(dump, entry + 8);
    }
    return 0;
}

bool isDumpFileName(const std::wstring& name)
{
    // ####.##.##.##.##.##.coreP.dmp, with a digit for each #
    const std::wstring form = L"####.##.##.##.##.##.coreP.dmp";
    // The loop below indexes the name by positions in the form, so the lengths must agree first. A
    // month written as 1 instead of 01 already fails here.
    if (name.size() != form.size())
        return false;
    for (std::size_t i = 0; i < form.size(); ++i) {
        // A # takes a digit and the other characters must match exactly, including case. The
        // numbers are not checked for range: a month of 99 would pass.
        if (form[i] == L'#' ? !(name[i] >= L'0' && name[i] <= L'9') : name[i] != form[i])
            return false;
    }
    return true;
}

// ---- Cases -------------------------------------------------------------------------------------------

void testCommonAppDataDir()
{
    struct Row
    {
        const char* name;
        const wchar_t* variable;
        std::wstring expected;
    };
    // An empty variable is expected to count as an unset one: both fall back to C:\ProgramData.
    const Row rows[] = {
        {"variable set", L"C:\\Tavix Test\\Common", L"C:\\Tavix Test\\Common"},
        {"variable unset", nullptr, L"C:\\ProgramData"},
        {"variable empty", L"", L"C:\\ProgramData"},
    };
    for (const Row& row : rows) {
        ROW(row.name);
        // Declared inside the loop, so the original value is back before the next row reads and
        // changes the variable.
        ScopedEnvironment environment(L"ALLUSERSPROFILE", row.variable);
        CHECK_EQUAL_W(win32::commonAppDataDir(), row.expected);
    }
}

void testCrashDumpPath()
{
    struct Row
    {
        const char* name;
        int year, month, day, hour, minute, second;
        std::wstring expected;
    };
    // The expected paths join the parts with two forward slashes, and the file name comes from the
    // local fields of the time as they are, padded to two digits, or four for the year.
    const Row rows[] = {
        {"afternoon", 2019, 12, 25, 14, 3, 5, L"C:\\ProgramData//Ombrel//2019.12.25.14.03.05.coreP.dmp"},
        {"single digits padded", 2021, 1, 2, 3, 4, 5, L"C:\\ProgramData//Ombrel//2021.01.02.03.04.05.coreP.dmp"},
        {"midnight", 2024, 2, 29, 0, 0, 0, L"C:\\ProgramData//Ombrel//2024.02.29.00.00.00.coreP.dmp"},
        {"last second of the year", 1999, 12, 31, 23, 59, 59,
         L"C:\\ProgramData//Ombrel//1999.12.31.23.59.59.coreP.dmp"},
    };
    for (const Row& row : rows) {
        ROW(row.name);
        std::tm time = {};
        // std::tm counts years from 1900 and months from 0, so December 2019 is stored as 119 and
        // 11.
        time.tm_year = row.year - 1900;
        time.tm_mon = row.month - 1;
        time.tm_mday = row.day;
        time.tm_hour = row.hour;
        time.tm_min = row.minute;
        time.tm_sec = row.second;
        time.tm_isdst = -1;
        CHECK_EQUAL_W(win32::crashDumpPath(L"C:\\ProgramData", time), row.expected);
    }
}

void testDumpCallback()
{
    // Starts with the data segment flag and three others set, so a row shows both that the right
    // flag is cleared and that the rest are left alone.
    const ULONG everything = ModuleWriteModule | ModuleWriteDataSeg | ModuleWriteMiscRecord | ModuleWriteCvRecord;
    struct Row
    {
        const char* name;
        ULONG type;
        const wchar_t* modulePath;
        ULONG flagsIn;
        BOOL expectedResult;
        ULONG expectedFlags;
    };
    // For a module the callback clears ModuleWriteDataSeg unless the file name is that of ntdll,
    // in any case and after either slash. A longer name such as ntdllx.dll, or a folder called
    // ntdll, does not count. The other callback types leave the flags as they are; thread and
    // include requests return TRUE, memory and cancel FALSE.
    const Row rows[] = {
        {"other module loses its data segments", ModuleCallback, L"C:\\windows\\system32\\kernel32.dll", everything,
         TRUE, everything & ~static_cast<ULONG>(ModuleWriteDataSeg)},
        {"ntdll keeps its data segments", ModuleCallback, L"C:\\windows\\system32\\ntdll.dll", everything, TRUE,
         everything},
        {"ntdll in capitals", ModuleCallback, L"C:\\WINDOWS\\SYSTEM32\\NTDLL.DLL", everything, TRUE, everything},
        {"ntdll with forward slashes", ModuleCallback, L"C:/windows/system32/ntdll.dll", everything, TRUE, everything},
        {"name beginning with ntdll", ModuleCallback, L"C:\\windows\\system32\\ntdllx.dll", everything, TRUE,
         everything & ~static_cast<ULONG>(ModuleWriteDataSeg)},
        {"folder named ntdll", ModuleCallback, L"C:\\ntdll\\user32.dll", everything, TRUE,
         everything & ~static_cast<ULONG>(ModuleWriteDataSeg)},
        {"no data segments asked", ModuleCallback, L"C:\\windows\\system32\\kernel32.dll", ModuleWriteModule, TRUE,
         ModuleWriteModule},
        {"thread", ThreadCallback, nullptr, everything, TRUE, everything},
        {"extended thread", ThreadExCallback, nullptr, everything, TRUE, everything},
        {"include thread", IncludeThreadCallback, nullptr, everything, TRUE, everything},
        {"include module", IncludeModuleCallback, nullptr, everything, TRUE, everything},
        {"memory", MemoryCallback, nullptr, everything, FALSE, everything},
        {"cancel", CancelCallback, nullptr, everything, FALSE, everything},
    };
    for (const Row& row : rows) {
        ROW(row.name);
        // A writable copy, because FullPath is a pointer to non-const characters. It must live
        // until the callback has returned.
        std::wstring path = row.modulePath ? row.modulePath : L"";
        MINIDUMP_CALLBACK_INPUT input = {};
        input.ProcessId = GetCurrentProcessId();
        input.ProcessHandle = GetCurrentProcess();
        input.CallbackType = row.type;
        // The callback data in the input structure is a union, so the module path may be filled in
        // only when the type says that it is a module.
        if (row.type == ModuleCallback)
            input.Module.FullPath = &path[0];
        MINIDUMP_CALLBACK_OUTPUT output = {};
        output.ModuleWriteFlags = row.flagsIn;
        CHECK_EQUAL_N(win32::dumpCallback(nullptr, &input, &output), row.expectedResult);
        CHECK_EQUAL_N(output.ModuleWriteFlags, row.expectedFlags);
    }

    // With either pointer missing the callback returns FALSE. In each call the other pointer is
    // valid, so the two checks are tested separately.
    ROW("missing input or output");
    MINIDUMP_CALLBACK_INPUT input = {};
    input.CallbackType = ThreadCallback;
    MINIDUMP_CALLBACK_OUTPUT output = {};
    CHECK(!win32::dumpCallback(nullptr, nullptr, &output));
    CHECK(!win32::dumpCallback(nullptr, &input, nullptr));
}

void testWriteCrashDump()
{
    const std::wstring dir = makeTempDir(L"dump");

    ROW("replaces an existing file");
    const std::wstring path = dir + L"//same.coreP.dmp";
    // 100000 bytes of X stand in for an old dump. The search for 64 of them in a row below would
    // find remains of it if the new dump were written over the old content without cutting it.
    CHECK(writeFile(path, std::string(100000, 'X')));
    // A null exception pointer asks for a dump without a crash; it still has to carry the
    // signature and a module list.
    win32::writeCrashDump(nullptr, path);
    const std::string dump = readFile(path);
    CHECK(dump.compare(0, 4, "MDMP") == 0);
    CHECK(dump.find(std::string(64, 'X')) == std::string::npos);
    CHECK(findStream(dump, 4 /* module list */) != 0);

    ROW("missing folder");
    // With its folder missing, the dump is dropped: neither the folder nor a file elsewhere
    // appears. The one name left in the listing is same.coreP.dmp from the row above.
    win32::writeCrashDump(nullptr, dir + L"//Ombrel//missing.coreP.dmp");
    CHECK(!fileExists(dir + L"\\Ombrel"));
    CHECK_EQUAL_N(listDir(dir).size(), 1);
}

void testCrashInChild()
{
    struct Row
    {
        const char* name;
        bool withOmbrelFolder;
    };
    const Row rows[] = {{"with the Ombrel folder", true}, {"without the Ombrel folder", false}};
    for (const Row& row : rows) {
        ROW(row.name);
        // A new folder per row, so a dump from one row cannot be counted in the next.
        const std::wstring common = makeTempDir(L"common");
        if (row.withOmbrelFolder)
            CreateDirectoryW((common + L"\\Ombrel").c_str(), nullptr);
        DWORD code = 0;
        {
            // The variable must be set before the child is created, because the environment is
            // copied at that moment. The block restores it as soon as the child has ended.
            ScopedEnvironment environment(L"ALLUSERSPROFILE", common.c_str());
            Child child(selfPath(), L"--crash");
            CHECK(child.started());
            CHECK(child.waitForEnd(60000, &code));
        }
        // The exception code becomes the exit code of the child. This is expected with and without
        // the folder, so a dump that cannot be written must not change how the process ends.
        CHECK_EQUAL_N(code, EXCEPTION_ACCESS_VIOLATION);
        // The filter is expected to leave the common folder empty and not to create Ombrel itself.
        if (!row.withOmbrelFolder) {
            CHECK(listDir(common).empty());
            continue;
        }
        const std::vector<std::wstring> dumps = listDir(common + L"\\Ombrel");
        CHECK_EQUAL_N(dumps.size(), 1);
        // The checks below use dumps[0], so the row ends here if the count is wrong.
        if (dumps.size() != 1)
            continue;
        CHECK(isDumpFileName(dumps[0]));
        const std::string dump = readFile(common + L"\\Ombrel\\" + dumps[0]);
        CHECK(dump.compare(0, 4, "MDMP") == 0);
        const std::size_t exception = findStream(dump, 6 /* exception stream */);
        CHECK(exception != 0);
        // MINIDUMP_EXCEPTION_STREAM: thread id, alignment, then the exception record's code.
        CHECK_EQUAL_N(readU32(dump, exception + 8), EXCEPTION_ACCESS_VIOLATION);
    }
}

void testCheckInternetStatus()
{
    enum Site
    {
        Answers200,
        Answers500,
        Closed
    };
    struct Row
    {
        const char* name;
        Site first;
        Site second;
        bool expected;
        int firstRequests;  // when the first site answers
        int secondRequests; // when the second site answers
    };
    // The rule behind the rows: the first site is asked, and the second only if the first gives no
    // answer. An HTTP error still proves a connection, so a 500 counts as online. The result is
    // false only when both are closed.
    const Row rows[] = {
        {"first answers", Answers200, Answers200, true, 1, 0},
        {"first answers with a server error", Answers500, Answers200, true, 1, 0},
        {"first closed, second answers", Closed, Answers200, true, 0, 1},
        {"first closed, second answers with a server error", Closed, Answers500, true, 0, 1},
        {"first answers, second closed", Answers200, Closed, true, 1, 0},
        {"both closed", Closed, Closed, false, 0, 0},
    };
    for (const Row& row : rows) {
        ROW(row.name);
        // Both servers run in every row. For a closed site its server is simply not used, and the
        // address of a port without a listener is passed instead.
        LoopbackServer firstServer(row.first == Answers500 ? 500 : 200);
        LoopbackServer secondServer(row.second == Answers500 ? 500 : 200);
        const std::wstring first = row.first == Closed ? siteOn(closedPort()) : siteOn(firstServer.port());
        const std::wstring second = row.second == Closed ? siteOn(closedPort()) : siteOn(secondServer.port());
        CHECK(win32::checkInternetStatus(first, second) == row.expected);
        // A server whose address was not passed on says nothing about the check, so its count is
        // skipped.
        if (row.first != Closed)
            CHECK_EQUAL_N(firstServer.requests(), row.firstRequests);
        if (row.second != Closed)
            CHECK_EQUAL_N(secondServer.requests(), row.secondRequests);
        // In a row that expects true, one of the two servers was asked: the first if it expects a
        // request, otherwise the second.
        const LoopbackServer& asked = row.firstRequests ? firstServer : secondServer;
        if (row.expected) {
            const std::string request = asked.lastRequest();
            // The request line has 16 bytes: 14 characters and the line break. It asks for the
            // root path, as siteOn() ends its address with a slash.
            CHECK(request.compare(0, 16, "GET / HTTP/1.1\r\n") == 0);
            CHECK(request.find("\r\nUser-Agent: SP_InetStatus/1.0\r\n") != std::string::npos);
        }
    }

    // Keeps no state: a repeated check asks the network again. (Whether INTERNET_FLAG_RELOAD keeps a
    // cached reply out cannot be seen under Wine, whose WinINet asks the server again in any case.)
    ROW("a repeated check asks the network again");
    LoopbackServer server(200);
    CHECK(win32::checkInternetStatus(siteOn(server.port()), siteOn(closedPort())));
    CHECK(win32::checkInternetStatus(siteOn(server.port()), siteOn(closedPort())));
    CHECK_EQUAL_N(server.requests(), 2);
}

void testTaskList()
{
    // CreateProcessW looks in the folder of the starting program first, so the copy beside this program
    // is the tasklist that runTaskList() starts.
    const std::wstring self = selfPath();
    // The cut is made just after the last slash, so the folder keeps it and the name can follow
    // directly.
    const std::wstring standin = self.substr(0, self.find_last_of(L"\\/") + 1) + L"tasklist.exe";
    CHECK(CopyFileW(self.c_str(), standin.c_str(), FALSE));
    const std::wstring dir = makeTempDir(L"tasks");
    const std::wstring sleeper = copyOfSelf(dir, L"tavixsleeper.exe");

    ROW("a running child is listed");
    {
        // The sleep of 60 seconds outlasts the listing. The child is terminated when the block
        // ends, which prepares the next row, where its name must be gone.
        Child child(sleeper, L"--sleep 60000");
        CHECK(child.started());
        const std::string tasks = win32::runTaskList(30000);
        CHECK(tasks.compare(0, 2, "\r\n") == 0);
        // The line break before and the space after tie the match to the whole first column, so a
        // longer name that merely contains this one is not taken for it.
        CHECK(tasks.find("\r\ntavixsleeper.exe ") != std::string::npos);
        CHECK(tasks.find("\r\n" + utf8(baseName(self)) + " ") != std::string::npos);
    }
    ROW("an ended child is not listed");
    CHECK(win32::runTaskList(30000).find("tavixsleeper.exe") == std::string::npos);

    ROW("output larger than the pipe is read whole");
    {
        ScopedEnvironment mode(L"TAVIX_TASKLIST", L"large");
        const std::string tasks = win32::runTaskList(30000);
        // The padding alone is 300000 bytes, and the header and process lines come on top of it.
        CHECK(tasks.size() > 300000);
        CHECK(tasks.find("\r\n" + utf8(baseName(self)) + " ") != std::string::npos);
        // The last text is 9 bytes long with its line break and shows that the tail was not lost.
        // The size is tested first because size() - 9 is unsigned and would wrap for a shorter
        // result.
        CHECK(tasks.size() >= 9 && tasks.compare(tasks.size() - 9, 9, "\r\nthe end") == 0);
    }

    ROW("a task list that never ends gives what it wrote");
    {
        ScopedEnvironment mode(L"TAVIX_TASKLIST", L"hang");
        const std::string tasks = win32::runTaskList(3000);
        CHECK(tasks.find("\r\n" + utf8(baseName(self)) + " ") != std::string::npos);
        CHECK(tasks.size() >= 9 && tasks.compare(tasks.size() - 9, 9, "\r\nthe end") == 0);
    }
    ROW("the stand-in that did not end was terminated");
    {
        const std::string tasks = win32::runTaskList(30000);
        const std::size_t first = tasks.find("\r\ntasklist.exe ");
        CHECK(first != std::string::npos && tasks.find("\r\ntasklist.exe ", first + 1) == std::string::npos);
    }

    DeleteFileW(standin.c_str());
}

void testTerminateProcessesByName()
{
    const std::wstring dir = makeTempDir(L"terminate");
    const std::wstring sleeper = copyOfSelf(dir, L"tavixsleeper.exe");
    struct Row
    {
        const char* name;
        int children;
        std::string terminateName;
        bool terminated;
    };
    // The name has to match in full and in case: tavixsleeper and TavixSleeper.exe both leave the
    // process running.
    const Row rows[] = {
        {"exact name", 1, "tavixsleeper.exe", true},       {"two of the same name", 2, "tavixsleeper.exe", true},
        {"other case", 1, "TavixSleeper.exe", false},      {"name without extension", 1, "tavixsleeper", false},
        {"longer name", 1, "tavixsleeper.exe.exe", false},
    };
    for (const Row& row : rows) {
        ROW(row.name);
        std::vector<std::unique_ptr<Child>> children;
        for (int i = 0; i < row.children; ++i) {
            children.push_back(std::make_unique<Child>(sleeper, L"--sleep 60000"));
            CHECK(children.back()->started());
        }
        std::vector<std::pair<int, unsigned long>> calls;
        win32::terminateProcessesByName(row.terminateName,
                                        [&calls](int index, unsigned long pid) { calls.emplace_back(index, pid); });
        for (const auto& child : children) {
            // Preset to a value other than the expected 0. A terminated process reports 0, while a
            // sleeper that ended by itself would report 3 and one ended by the Child destructor
            // 99.
            DWORD code = 99;
            if (row.terminated) {
                CHECK(child->waitForEnd(10000, &code));
                CHECK_EQUAL_N(code, 0);
            } else {
                // Still running after 200 ms counts as spared. The destructor of the child ends it
                // when the row is over.
                CHECK(!child->waitForEnd(200, &code));
            }
        }
        CHECK_EQUAL_N(calls.size(), row.terminated ? row.children : 0);
        // Walked from the last match to the first; every child reported with its own id.
        for (std::size_t i = 0; i < calls.size(); ++i) {
            // With two matches the indexes must arrive as 1 and then 0: 2 - 1 - 0 = 1 for the
            // first call, 2 - 1 - 1 = 0 for the second.
            CHECK_EQUAL_N(calls[i].first, calls.size() - 1 - i);
            // The order in which the processes are found is not fixed, so the id need only belong
            // to one of the children of this row.
            bool known = false;
            for (const auto& child : children)
                known = known || child->pid() == calls[i].second;
            CHECK(known);
        }
    }
}

void testShellExecuteAndWait()
{
    struct Row
    {
        const char* name;
        std::wstring verb;
        bool throughRunElevated;
    };
    const Row rows[] = {
        {"runas", L"runas", false},
        {"open", L"open", false},
        {"runElevatedAndWait", L"runas", true},
    };
    for (const Row& row : rows) {
        ROW(row.name);
        const std::wstring dir = makeTempDir(L"shell");
        const std::wstring marker = dir + L"\\marker.txt";
        // The child sleeps 500 ms and exits with 7. The delay makes the wait visible: a call that
        // returned early would find no marker. The quotes keep a marker path with spaces in one
        // argument.
        const std::wstring parameters = L"--record 500 7 \"" + marker + L"\" /SILENT /VERYSILENT";
        unsigned long code = 0;
        const bool started = row.throughRunElevated
                                 ? win32::runElevatedAndWait(selfPath(), parameters, &code)
                                 : win32::shellExecuteAndWait(row.verb, selfPath(), parameters, &code);
        CHECK(started);
        // The marker is written just before the child ends: it is there once the wait returned.
        CHECK(fileExists(marker));
        CHECK_EQUAL_N(code, 7);
        const std::string record = readFile(marker);
        // The last 20 bytes are the line break and the two switches, which shows that they arrived
        // separately and in order. The size must exceed 20 because the child's folder comes before
        // them.
        CHECK(record.size() > 20 && record.compare(record.size() - 20, 20, "\n/SILENT /VERYSILENT") == 0);
    }

    ROW("missing program");
    // A recognisable value, to see that a failed start leaves the exit code untouched.
    unsigned long code = 12345;
    CHECK(!win32::shellExecuteAndWait(L"runas", L"C:\\tavix-nowhere\\missing.exe", L"/SILENT", &code));
    CHECK_EQUAL_N(code, 12345);
}

void testShellOpen()
{
    ROW("opens in the working folder");
    // Program and working folder differ, so a child started in the folder of its own program would
    // put the marker in the wrong place and the wait would fail.
    const std::wstring programDir = makeTempDir(L"program");
    const std::wstring workingDir = makeTempDir(L"start");
    const std::wstring standin = copyOfSelf(programDir, L"tavixstandin.exe");
    CHECK(win32::shellOpen(standin, workingDir));
    const std::wstring marker = workingDir + L"\\standin-opened.txt";
    // shellOpen hands back no process to wait for, so the marker file is the sign that the child
    // ran.
    CHECK(waitForFile(marker, 30000));
    Sleep(100);
    CHECK(readFile(marker) == utf8(workingDir));

    ROW("missing program");
    CHECK(!win32::shellOpen(L"C:\\tavix-nowhere\\missing.exe", workingDir));
}

// ---- Child modes -------------------------------------------------------------------------------------

int crashNow()
{
    // Must come before the first write, since either of the two below may be the one that faults.
    win32::installCrashFilter();
    // The pointer itself is volatile, so the compiler has to read it and cannot assume it is null
    // and drop or replace the write. The second pointer is declared the same way.
    int* volatile nowhere = nullptr;
    *nowhere = 1;
    // Wine run as root may map the first page, so the null write can succeed there: write to a page
    // that may not be touched instead, which faults the same way.
    int* volatile forbidden = static_cast<int*>(VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
    *forbidden = 1;
    // Reached only if neither write faulted. The parent then sees exit code 0 and its check for
    // the access violation fails.
    return 0;
}

int record(int argc, wchar_t** argv)
{
    // argv[2] to argv[4] are the delay, the exit code and the marker; anything from argv[5] on is
    // recorded. With fewer than five entries nothing is written.
    if (argc < 5)
        return 2;
    Sleep(static_cast<DWORD>(_wtoi(argv[2])));
    std::wstring arguments;
    // Joins the arguments with one space and none in front, so /SILENT and /VERYSILENT are stored
    // as "/SILENT /VERYSILENT". Quotes around an argument are already gone at this point.
    for (int i = 5; i < argc; ++i)
        arguments += (i > 5 ? L" " : L"") + std::wstring(argv[i]);
    const std::wstring marker = argv[4];
    // Written under another name and then renamed, so the marker appears under its final name
    // complete. standinOpened() does the same, because waitForFile() reacts to the name alone.
    const std::wstring partial = marker + L".part";
    writeFile(partial, utf8(currentDir()) + "\n" + utf8(arguments));
    MoveFileExW(partial.c_str(), marker.c_str(), MOVEFILE_REPLACE_EXISTING);
    return _wtoi(argv[3]);
}

int standinTaskList()
{
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    // The text begins with an empty line, so even the first row of the table has a line break in
    // front, which the searches in testTaskList need.
    std::string text = "\r\nImage Name                     PID Session Name        Session#    Mem Usage\r\n"
                       "========================= ======== ================ =========== ============\r\n";
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails unless the size of the structure is filled in first.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        // Two bytes per character leave room for double-byte console code pages. The length of -1
        // converts the terminating null too, so the name can be printed as a C string.
        char name[MAX_PATH * 2] = {};
        WideCharToMultiByte(CP_OEMCP, 0, entry.szExeFile, -1, name, sizeof name, nullptr, nullptr);
        char line[MAX_PATH * 2 + 80];
        // The name is padded to 25 columns but not cut, and a space always follows. A longer name
        // shifts the other columns and can still be found as name plus space.
        std::snprintf(line, sizeof line, "%-25s %8lu Console                    1          0 K\r\n", name,
                      static_cast<unsigned long>(entry.th32ProcessID));
        text += line;
    }
    CloseHandle(snapshot);
    wchar_t mode[16] = {};
    GetEnvironmentVariableW(L"TAVIX_TASKLIST", mode, 16);
    if (std::wstring(mode) == L"large" || std::wstring(mode) == L"hang") {
        // Each line is 98 dots and a line break, 100 bytes, so 3000 lines make 300000 bytes.
        for (int i = 0; i < 3000; ++i)
            text += std::string(98, '.') + "\r\n";
    }
    // No line break follows, so these are the very last bytes and a cut-off result can be
    // recognised by their absence.
    text += "the end";
    DWORD written = 0;
    // Writing to a full pipe blocks until the reader takes data out, so the large text gets
    // through only if the parent reads while this process runs. In hang mode the sleep starts
    // after the whole text has been handed over.
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    if (std::wstring(mode) == L"hang")
        Sleep(INFINITE);
    return 0;
}

int standinOpened()
{
    // The shell sets the current folder for this process, and both the place and the content of
    // the marker follow from it.
    const std::wstring partial = currentDir() + L"\\standin-opened.part";
    writeFile(partial, utf8(currentDir()));
    MoveFileExW(partial.c_str(), (currentDir() + L"\\standin-opened.txt").c_str(), MOVEFILE_REPLACE_EXISTING);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // The file name is tested before the switches, as these two copies are recognised without any.
    // Case is ignored, as in Windows file names.
    if (_wcsicmp(baseName(selfPath()).c_str(), L"tavixstandin.exe") == 0)
        return standinOpened();
    if (_wcsicmp(baseName(selfPath()).c_str(), L"tasklist.exe") == 0)
        return standinTaskList();
    if (argc >= 3 && std::wstring(argv[1]) == L"--sleep") {
        Sleep(static_cast<DWORD>(_wtoi(argv[2])));
        // A code of its own, so a sleeper that ran to its end differs from one that was terminated
        // with 0 or 99.
        return 3;
    }
    if (argc >= 2 && std::wstring(argv[1]) == L"--crash")
        return crashNow();
    if (argc >= 2 && std::wstring(argv[1]) == L"--record")
        return record(argc, argv);

    // Keeps fault and disk error dialogs from stopping an unattended run. Child processes inherit
    // the error mode, which covers the --crash child as well.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    WSADATA winsock = {};
    // LoopbackServer and closedPort() need Winsock, so it is started before any case. The child
    // modes have returned by now and do without it.
    if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0) {
        std::printf("FAIL Winsock could not be started\n");
        return 1;
    }

    int failed = 0;
    // run() gives a true value for a case that passed, so its negation adds 1 for one that failed.
    // The later cases run in any event.
    failed += !wincheck::run("commonAppDataDir", testCommonAppDataDir);
    failed += !wincheck::run("crashDumpPath", testCrashDumpPath);
    failed += !wincheck::run("dumpCallback", testDumpCallback);
    failed += !wincheck::run("writeCrashDump", testWriteCrashDump);
    failed += !wincheck::run("crashFilter in a crashing child", testCrashInChild);
    failed += !wincheck::run("checkInternetStatus", testCheckInternetStatus);
    failed += !wincheck::run("runTaskList", testTaskList);
    failed += !wincheck::run("terminateProcessesByName", testTerminateProcessesByName);
    failed += !wincheck::run("shellExecuteAndWait", testShellExecuteAndWait);
    failed += !wincheck::run("shellOpen", testShellOpen);

    WSACleanup();
    std::printf("%s: %d failed\n", failed ? "FAILED" : "PASSED", failed);
    // The number of failed cases is only printed; the exit code is 1 however many there were.
    return failed ? 1 : 0;
}
