#ifndef TAVIX_WIN32PROCESSES_H
#define TAVIX_WIN32PROCESSES_H

#include <functional>
#include <string>

namespace win32 {

// Runs the system program `tasklist` without arguments and returns its standard output as it came
// (bytes in the console's code page). Waits up to timeoutMs for it to end; what was read until then is
// returned when it fails or does not end in time (the program is then terminated). Empty when it could
// not be started.
std::string runTaskList(unsigned long timeoutMs);

// Terminates every process of the Toolhelp snapshot whose executable file name, converted to UTF-8,
// equals utf8Name byte for byte. The matches are walked from the last to the first; a process that
// cannot be opened with full access is skipped; for each opened one onTerminate(index in the match list,
// process id) is called before TerminateProcess(process, 0). Not awaited. A failed snapshot does nothing.
void terminateProcessesByName(const std::string& utf8Name,
                              const std::function<void(int index, unsigned long pid)>& onTerminate);

// ShellExecuteW(no owner window, "open", file, "", workingDir, SW_SHOWNORMAL); not awaited. True when
// the shell reports success.
bool shellOpen(const std::wstring& file, const std::wstring& workingDir);

// ShellExecuteExW with the verb, the parameters, the window hidden (SW_HIDE) and the process handle
// asked for, then GetExitCodeProcess polled in Sleep(5) steps while STILL_ACTIVE, without a time limit.
// False, and nothing awaited, when nothing was started (elevation refused, missing file). The exit code
// is stored in *exitCode when given.
bool shellExecuteAndWait(const std::wstring& verb, const std::wstring& file, const std::wstring& parameters,
                         unsigned long* exitCode = nullptr);

// shellExecuteAndWait with the verb "runas" (the elevation prompt).
bool runElevatedAndWait(const std::wstring& file, const std::wstring& parameters, unsigned long* exitCode = nullptr);

} // namespace win32

#endif // TAVIX_WIN32PROCESSES_H
