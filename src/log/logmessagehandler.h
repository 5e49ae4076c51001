#ifndef TAVIX_LOGMESSAGEHANDLER_H
#define TAVIX_LOGMESSAGEHANDLER_H

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// The diagnostic log, switched on by a program's INI settings file (the updater's own version.ini by default):
//   [Log] NeedLog=1, Path=<folder> (default <common application data>/Ombrel/TavixSoftwareUpdate/Log),
//   Level=info lets information messages through (any other value drops them).

// Where the log's settings come from: the INI file holding group Log, and the folder used when it names no Path.
// Both programs set it once before installing the handler; unset, they are the updater's own version.ini and
// LogFormat::defaultPath().
void setLogSource(const QString& settingsFile, const QString& defaultFolder);

// True when NeedLog in group Log of the settings file is 1. Read once, at start-up.
bool isLogEnabled();

// The process-wide Qt message handler: appends one line per message to <Path>/log_MM-dd_hhmm.txt.
// Path and Level are read again for each message. Safe to call from any thread.
void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

namespace LogFormat {
// "log_MM-dd_hhmm.txt"
QString fileName(const QDateTime& time);
// "Debug:", "Warning:", "Critical:", "Fatal:" or "Info:"
QString typeWord(QtMsgType type);
// Whether a message of this type is written under the given Level.
bool isWritten(QtMsgType type, const QString& level);
// "hh:mm:ss zzz <word> <message> (<file> <line>)" without the line end.
QString line(const QDateTime& time, QtMsgType type, const QMessageLogContext& context, const QString& message);
QString defaultPath();
} // namespace LogFormat

#endif // TAVIX_LOGMESSAGEHANDLER_H
