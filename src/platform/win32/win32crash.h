#ifndef TAVIX_WIN32CRASH_H
#define TAVIX_WIN32CRASH_H

#include <windows.h>

#include <dbghelp.h>

#include <ctime>
#include <string>

namespace win32 {

// The time stamp of a dump file name: the local time formatted with "%Y/%m/%d %X " (C locale), every
// "/", ":" and " " replaced by "." (for example "2019.12.25.14.03.05.").
std::wstring crashDumpTimeStamp(const std::tm& localTime);

// <commonDir>//Ombrel//<time stamp>coreP.dmp, the separators appended as written.
std::wstring crashDumpPath(const std::wstring& commonDir, const std::tm& localTime);

// The unhandled-exception filter: writes a dump of the process to crashDumpPath() of the common
// application-data folder and the current local time, then returns EXCEPTION_EXECUTE_HANDLER so the
// process ends without the system's error dialog. Every failure is silent.
LONG WINAPI crashFilter(EXCEPTION_POINTERS* exceptionPointers);

// Creates (always replacing) the file and writes a MiniDumpNormal dump of the current process into it,
// with the exception information of the calling thread when exceptionPointers is not null. Creates no
// folder: a missing folder means no dump.
void writeCrashDump(EXCEPTION_POINTERS* exceptionPointers, const std::wstring& path);

// The dump's callback: keeps every module, but the data segments of ntdll only; accepts the thread and
// include callbacks and refuses every other one.
BOOL CALLBACK dumpCallback(PVOID parameter, const PMINIDUMP_CALLBACK_INPUT input, PMINIDUMP_CALLBACK_OUTPUT output);

// SetUnhandledExceptionFilter(crashFilter).
void installCrashFilter();

} // namespace win32

#endif // TAVIX_WIN32CRASH_H
