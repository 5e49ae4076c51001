#ifndef TAVIX_COMMANDLINE_H
#define TAVIX_COMMANDLINE_H

#include <QString>
#include <QStringList>

// The two requests the program answers on its own, before anything else happens: "--help" and "--version"
// as the one argument. Every other argument, these words inside a longer text included, is a launch message.
namespace CommandLine {

enum class Request
{
    Launch,
    Help,
    Version
};

// Pure: what the argument list (program path first) asks for.
Request request(const QStringList& arguments);

// The short usage: what the launch message is, where the settings and the logs are, and the exit code.
// The folders are passed in so that the text names the ones this run would use.
QString usage(const QString& program, const QString& updaterConfig, const QString& commonAppData,
              const QString& systemConfigDir);

// "<program> <version>"
QString versionLine(const QString& program);

} // namespace CommandLine

#endif // TAVIX_COMMANDLINE_H
