/*
 * Sorts the argument list into launch, help or version and builds the texts for the last two.
 * Nothing here looks at a settings file or a folder: usage only places the paths its caller passes
 * into a fixed text. The launch message itself is not decoded, so a malformed one still counts as
 * Launch.
 */
#include "app/commandline.h"

namespace CommandLine {

Request request(const QStringList& arguments)
{
    // The program path comes first, so size 2 means exactly one argument: "prog --help extra" has
    // size 3 and is a launch. The early return also keeps at(1) in range below.
    if (arguments.size() != 2)
        return Request::Launch;
    if (arguments.at(1) == QLatin1String("--help"))
        return Request::Help;
    if (arguments.at(1) == QLatin1String("--version"))
        return Request::Version;
    return Request::Launch;
}

QString usage(const QString& program, const QString& updaterConfig, const QString& commonAppData,
              const QString& systemConfigDir)
{
    const QString ombrel = commonAppData + QStringLiteral("/Ombrel");
    // A single arg call with four strings fills %1 to %4 in one pass, so a path that itself
    // contains "%2" stays as it is; chained calls would replace it. The order of the arguments
    // must match the numbers: %4 is the Ombrel folder.
    return QStringLiteral(
               "Usage: %1 <launch message>\n"
               "       %1 --help | --version\n"
               "\n"
               "The update client of the Tavix classroom programs. A product starts it with one argument, the\n"
               "launch message: the Base64 text of the UTF-8 text of a JSON object\n"
               "  {\"scenario\":\"\",\"property\":{\"appname\":...,\"autoupdate\":true,\"versionInfoFilePath\":...,\n"
               "   \"regeditversion\":...,\"style\":...,\"data\":{\"style\":{\"language\":\"en_US\"}}}}\n"
               "autoupdate true shows the window, false updates silently. A second start with the same appname\n"
               "hands its message to the running client.\n"
               "\n"
               "Settings read:\n"
               "  %2  the updater's own settings ([Log], [versionInformation], [Secrets], [Network])\n"
               "  the product's version.ini at versionInfoFilePath  [versionInformation] projectName, productmodel,\n"
               "      icoPath, version, updatedDate, updateHost\n"
               "  %3/Ombrel/<productmodel>.conf  [General] InstallPath, the folder with the service's installer\n"
               "  %4/TavixUpdateService  the update service this client makes ready\n"
               "\n"
               "Logs: with NeedLog=1 in [Log], one file per minute, <Path>/log_MM-dd_hhmm.txt, Path by default\n"
               "  %4/TavixSoftwareUpdate/Log; otherwise on standard error.\n"
               "\n"
               "Exit code: 0 when the run ends (updated, up to date, closed, or stopped), when the message was\n"
               "handed to a running client and when the update service cannot be made ready (the log then says\n"
               "what was missing).\n")
        .arg(program, updaterConfig, systemConfigDir, ombrel);
}

QString versionLine(const QString& program)
{
    return program + QLatin1Char(' ') + QLatin1String(TAVIX_VERSION) + QLatin1Char('\n');
}

} // namespace CommandLine
