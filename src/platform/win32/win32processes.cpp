/*
 * Starts, lists and ends other processes. The task list is captured through a pipe that is polled
 * together with the child process, so neither a full pipe nor a hanging child can block the caller
 * for good. Ending by name takes a snapshot first and works from the collected ids afterwards. The
 * shell functions hand a file to the shell, and the elevated variant differs from the waiting one
 * only in its verb.
 */
#include "win32processes.h"

#include <windows.h>

#include <shellapi.h>
#include <tlhelp32.h>

#include <vector>

namespace {

std::string toUtf8(const wchar_t* text)
{
    // With a length of -1 the size includes the terminating null: "a.exe" gives 6, and the result
    // is cut back to 5. A size of 1 is an empty text, and 0 is a failed conversion.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return std::string();
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &result[0], size, nullptr, nullptr);
    result.resize(static_cast<std::size_t>(size - 1));
    return result;
}

// Reads what is available on the pipe without blocking; false once the pipe is closed.
bool drainPipe(HANDLE pipe, std::string& output)
{
    for (;;) {
        DWORD available = 0;
        // Peeking fails once the write end is closed and the pipe is empty, which is how the end
        // of the output is noticed.
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr))
            return false;
        if (available == 0)
            return true;
        char buffer[4096];
        DWORD read = 0;
        // Asking for no more than is already there keeps ReadFile from waiting. With 5000 bytes
        // available, the first round reads up to 4096 and a later one the rest.
        const DWORD wanted = available < sizeof buffer ? available : static_cast<DWORD>(sizeof buffer);
        if (!ReadFile(pipe, buffer, wanted, &read, nullptr) || read == 0)
            return false;
        output.append(buffer, read);
    }
}

} // namespace

namespace win32 {

std::string runTaskList(unsigned long timeoutMs)
{
    SECURITY_ATTRIBUTES inheritable = {};
    inheritable.nLength = sizeof inheritable;
    inheritable.bInheritHandle = TRUE;
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0))
        return std::string();
    // Only the write end is meant for the child, so the read end is taken out of inheritance
    // before the process is created.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into the command line, so it has to be a modifiable array and not a
    // literal.
    wchar_t commandLine[] = L"tasklist";
    const BOOL started = CreateProcessW(nullptr, commandLine, nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        nullptr, &startup, &process);
    // The child has its own copy by now. If this one stayed open, the pipe would never count as
    // closed. It is closed whether or not the start succeeded.
    CloseHandle(writeEnd);
    std::string output;
    if (!started) {
        CloseHandle(readEnd);
        return output;
    }
    CloseHandle(process.hThread);

    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    bool open = true;
    while (open) {
        open = drainPipe(readEnd, output);
        // The exit is checked after a read, so output written between the two would be lost
        // without the second drain.
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
            drainPipe(readEnd, output);
            break;
        }
        // On a timeout the child is ended and given up to five seconds to go, then what it left in
        // the pipe is collected.
        if (GetTickCount64() >= deadline) {
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, 5000);
            drainPipe(readEnd, output);
            break;
        }
        if (open)
            Sleep(5);
    }
    // The pipe can close while the process is still running; it then gets up to timeoutMs more to
    // end.
    if (!open)
        WaitForSingleObject(process.hProcess, static_cast<DWORD>(timeoutMs));
    CloseHandle(process.hProcess);
    CloseHandle(readEnd);
    return output;
}

void terminateProcessesByName(const std::string& utf8Name,
                              const std::function<void(int index, unsigned long pid)>& onTerminate)
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    std::vector<DWORD> pidList;
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (toUtf8(entry.szExeFile) == utf8Name)
            pidList.push_back(entry.th32ProcessID);
    }
    CloseHandle(snapshot);

    // Three matches are reported with the indexes 2, 1 and 0. The index is the place in the match
    // list, so a process that cannot be opened leaves a gap in the numbers.
    for (int index = static_cast<int>(pidList.size()) - 1; index >= 0; --index) {
        const DWORD pid = pidList[static_cast<std::size_t>(index)];
        const HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
        if (!process)
            continue;
        if (onTerminate)
            onTerminate(index, pid);
        TerminateProcess(process, 0);
        CloseHandle(process);
    }
}

bool shellOpen(const std::wstring& file, const std::wstring& workingDir)
{
    const HINSTANCE result = ShellExecuteW(nullptr, L"open", file.c_str(), L"", workingDir.c_str(), SW_SHOWNORMAL);
    // ShellExecuteW returns a number, not a real handle: values up to 32 are error codes.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

bool shellExecuteAndWait(const std::wstring& verb, const std::wstring& file, const std::wstring& parameters,
                         unsigned long* exitCode)
{
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    // Without this flag the shell returns no process handle, and there would be nothing to wait
    // for.
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.hwnd = nullptr;
    info.lpVerb = verb.c_str();
    info.lpFile = file.c_str();
    info.lpParameters = parameters.c_str();
    info.lpDirectory = nullptr;
    info.nShow = SW_HIDE;
    // The shell can succeed without starting a process, for instance when a running program takes
    // the file; this counts as false too.
    if (!ShellExecuteExW(&info) || !info.hProcess)
        return false;

    DWORD code = STILL_ACTIVE;
    // A failing query also ends the loop.
    while (GetExitCodeProcess(info.hProcess, &code) && code == STILL_ACTIVE)
        Sleep(5);
    CloseHandle(info.hProcess);
    if (exitCode)
        *exitCode = code;
    return true;
}

bool runElevatedAndWait(const std::wstring& file, const std::wstring& parameters, unsigned long* exitCode)
{
    return shellExecuteAndWait(L"runas", file, parameters, exitCode);
}

} // namespace win32
