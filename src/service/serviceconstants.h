#ifndef TAVIX_SERVICECONSTANTS_H
#define TAVIX_SERVICECONSTANTS_H

#include <QtGlobal>

// Fixed names, limits and timings of the update service.
namespace ServiceConstants {

// The channel the updaters connect to.
constexpr int kChannel = 23336;

// The settings store's application name and the folder below <common application data>/Ombrel.
constexpr const char* kServiceName = "TavixUpdateService";

// The version query every upstream answers: GET <base>api/firewares/upwarenew?<signed productmodel, buildversion>.
constexpr const char* kVersionPath = "api/firewares/upwarenew";
// A classroom mirror serves the packages it holds at <mirror base>packages/<file name>.
constexpr const char* kMirrorPackagesPath = "packages/";
// Each upstream gets this long to answer a version query.
constexpr int kUpstreamTimeoutMs = 15000;
// Products an upstream knows, remembered so that an unknown download host refreshes their catalogue entries.
// Only names an upstream answered for are kept, and no more than this many.
constexpr int kMaxRememberedProducts = 64;

// A download that receives nothing for this long fails.
constexpr int kDownloadStallMs = 60000;
// The default limit of a package's size.
constexpr qint64 kDefaultMaxPackageMiB = 4096;

// An installation may run this long; then its processes are killed.
constexpr int kInstallTimeoutMs = 30 * 60 * 1000;

// Results of an installation that did not end with its program's own exit code.
constexpr int kInstallTimedOut = 124;   // ran longer than allowed, killed
constexpr int kInstallRefused = 126;    // unknown format, unsafe archive, no install.sh, .deb without root
constexpr int kInstallNotStarted = 127; // the program could not be started
constexpr int kInstallCrashBase = 128;  // + the signal that ended it

// The names the service keeps in its folder.
constexpr const char* kCatalogueDir = "catalogue";
constexpr const char* kCacheDir = "cache";
constexpr const char* kInstallWorkDir = "install";
constexpr const char* kJournalFile = "install.journal";
constexpr const char* kPartSuffix = ".part";
constexpr const char* kSignatureSuffix = ".minisig";

} // namespace ServiceConstants

#endif // TAVIX_SERVICECONSTANTS_H
