#ifndef TAVIX_CRASHHANDLER_H
#define TAVIX_CRASHHANDLER_H

namespace Platform {

// Installs the process-wide crash handler: on Windows the unhandled-exception filter that writes a
// minidump, elsewhere a handler of the fatal signals that writes a crash report. Both write to
// <common application data>//Ombrel//<yyyy.mm.dd.hh.mm.ss.>coreP.dmp and do nothing when the "Ombrel"
// folder is missing. Call it first thing in main().
void installCrashHandler();

} // namespace Platform

#endif // TAVIX_CRASHHANDLER_H
