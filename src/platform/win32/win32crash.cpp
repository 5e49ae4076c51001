/*
 * Writes a minidump of this process when an exception goes unhandled. Once the filter is
 * installed, the system calls it on such an exception; it builds a path from the common data
 * folder and the local time, and the dump writer opens that file. While the dump is being
 * produced, the system calls back into this code to decide what is kept for each module. No state
 * is shared between the functions.
 */
#include "win32crash.h"

#include "win32paths.h"

#include <ctime>
#include <cwchar>

namespace {

// The file name of a path without its folder and extension ("ntdll" for "C:\windows\system32\ntdll.dll").
std::wstring moduleBaseName(const wchar_t* fullPath)
{
    if (!fullPath)
        return std::wstring();
    std::wstring name(fullPath);
    const std::size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos)
        name.erase(0, slash + 1);
    // The last dot counts, so "a.b.dll" gives "a.b"; the folder is already gone, so a dot in a
    // folder name cannot cut here.
    const std::size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos)
        name.erase(dot);
    return name;
}

} // namespace

namespace win32 {

std::wstring crashDumpTimeStamp(const std::tm& localTime)
{
    char buffer[64] = {};
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y/%m/%d %X ", &localTime);
    std::wstring stamp;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = buffer[i];
        // Slashes and colons have a meaning of their own in a Windows path, so they must not reach
        // the file name. The cast through unsigned char keeps a byte above 127 from being
        // sign-extended into a wrong wide character.
        stamp += (c == '/' || c == ':' || c == ' ') ? L'.' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    return stamp;
}

std::wstring crashDumpPath(const std::wstring& commonDir, const std::tm& localTime)
{
    // The stamp ends in a dot made from the format's last space, which separates it from the rest:
    // "2019.12.25.14.03.05." becomes "2019.12.25.14.03.05.coreP.dmp".
    return commonDir + L"//Ombrel//" + crashDumpTimeStamp(localTime) + L"coreP.dmp";
}

LONG WINAPI crashFilter(EXCEPTION_POINTERS* exceptionPointers)
{
    const std::time_t now = std::time(nullptr);
    std::tm localTime = {};
    // localtime may return null; the zeroed structure is then used instead of dereferencing it.
    if (const std::tm* converted = std::localtime(&now))
        localTime = *converted;
    writeCrashDump(exceptionPointers, crashDumpPath(commonAppDataDir(), localTime));
    return EXCEPTION_EXECUTE_HANDLER;
}

void writeCrashDump(EXCEPTION_POINTERS* exceptionPointers, const std::wstring& path)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;

    MINIDUMP_EXCEPTION_INFORMATION exceptionInformation = {};
    exceptionInformation.ThreadId = GetCurrentThreadId();
    exceptionInformation.ExceptionPointers = exceptionPointers;
    // The exception pointers are addresses in this very process, not in another one that asked for
    // the dump.
    exceptionInformation.ClientPointers = FALSE;

    MINIDUMP_CALLBACK_INFORMATION callback = {};
    callback.CallbackRoutine = dumpCallback;
    callback.CallbackParam = nullptr;

    // Without exception pointers the whole structure is left out, and the dump is still written.
    MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal,
                      exceptionPointers ? &exceptionInformation : nullptr, nullptr, &callback);
    CloseHandle(file);
}

BOOL CALLBACK dumpCallback(PVOID, const PMINIDUMP_CALLBACK_INPUT input, PMINIDUMP_CALLBACK_OUTPUT output)
{
    if (!input || !output)
        return FALSE;
    switch (input->CallbackType) {
    case ModuleCallback:
        // The name is compared without regard to case, so "NTDLL.DLL" matches too. A null path
        // gives an empty name, which counts as another module and loses its data segments.
        if ((output->ModuleWriteFlags & ModuleWriteDataSeg) &&
            _wcsicmp(moduleBaseName(input->Module.FullPath).c_str(), L"ntdll") != 0)
            output->ModuleWriteFlags &= ~static_cast<ULONG>(ModuleWriteDataSeg);
        return TRUE;
    case ThreadCallback:
    case ThreadExCallback:
    case IncludeThreadCallback:
    case IncludeModuleCallback:
        return TRUE;
    default:
        return FALSE;
    }
}

void installCrashFilter()
{
    SetUnhandledExceptionFilter(crashFilter);
}

} // namespace win32
