#include "logmessagehandler.h"

#include "platform/platform.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QTextCodec>
#include <QTime>

namespace {

QMutex g_logMutex;
QString g_settingsFile;  // empty: the updater's own version.ini
QString g_defaultFolder; // empty: LogFormat::defaultPath()

QString settingsFile()
{
    return g_settingsFile.isEmpty() ? Platform::updaterConfigPath() : g_settingsFile;
}

QString defaultFolder()
{
    return g_defaultFolder.isEmpty() ? LogFormat::defaultPath() : g_defaultFolder;
}
// Set while this thread is inside the handler: a message raised by the handler's own work (a settings or
// file warning) must not wait for the lock this thread already holds.
thread_local bool t_inHandler = false;

int typeNumber(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return 0;
    case QtWarningMsg:
        return 1;
    case QtCriticalMsg:
        return 2;
    case QtFatalMsg:
        return 3;
    case QtInfoMsg:
        return 4;
    }
    return 0;
}

// The two forms of the local time, from one conversion of the clock: "MM-dd_hhmm" and "hh:mm:ss zzz".
QString fileNameAt(const QDate& date, const QTime& time)
{
    return QString::asprintf("log_%02d-%02d_%02d%02d.txt", date.month(), date.day(), time.hour(), time.minute());
}

QString lineAt(const QTime& time, QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString where = QStringLiteral("(%1 %2)").arg(context.file ? QString::fromUtf8(context.file) : QString(),
                                                        QString::number(context.line));
    const QString clock =
        QString::asprintf("%02d:%02d:%02d %03d", time.hour(), time.minute(), time.second(), time.msec());
    return QStringLiteral("%1 %2 %3 %4").arg(clock, LogFormat::typeWord(type), message, where);
}

} // namespace

namespace LogFormat {

QString defaultPath()
{
    return Platform::commonAppDataDir() + QStringLiteral("/Ombrel/TavixSoftwareUpdate/Log");
}

QString fileName(const QDateTime& time)
{
    return fileNameAt(time.date(), time.time());
}

QString typeWord(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("Debug:");
    case QtWarningMsg:
        return QStringLiteral("Warning:");
    case QtCriticalMsg:
        return QStringLiteral("Critical:");
    case QtFatalMsg:
        return QStringLiteral("Fatal:");
    case QtInfoMsg:
        return QStringLiteral("Info:");
    }
    return QString();
}

bool isWritten(QtMsgType type, const QString& level)
{
    const int limit = level.compare(QLatin1String("info"), Qt::CaseInsensitive) == 0 ? 4 : 3;
    return typeNumber(type) <= limit;
}

QString line(const QDateTime& time, QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    return lineAt(time.time(), type, context, message);
}

} // namespace LogFormat

void setLogSource(const QString& settingsFile, const QString& defaultFolder)
{
    QMutexLocker locker(&g_logMutex);
    g_settingsFile = settingsFile;
    g_defaultFolder = defaultFolder;
}

bool isLogEnabled()
{
    QSettings settings(settingsFile(), QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    return settings.value(QStringLiteral("Log/NeedLog"), 0).toInt() == 1;
}

void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (t_inHandler)
        return;
    QMutexLocker locker(&g_logMutex);
    t_inHandler = true;

    QString path;
    QString level;
    {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setIniCodec("UTF-8");
        path = settings.value(QStringLiteral("Log/Path"), defaultFolder()).toString();
        level = settings.value(QStringLiteral("Log/Level"), QStringLiteral("Debug")).toString();
    }
    // One look at the folder (made when missing), one reading of the clock, and the line appended with
    // one open, write and close.
    const bool folderExists = !path.isEmpty() && (QFileInfo(path).isDir() || QDir().mkpath(path));
    const Platform::LocalTime now = Platform::localTimeNow();
    const QTime& time = now.time;
    const QString name = fileNameAt(now.date, time);
    const QString filePath = folderExists ? QStringLiteral("%1/%2").arg(path, name) : name;

    if (LogFormat::isWritten(type, level)) {
        // The bytes a text stream with its default encoding (the locale's) writes.
        const QString text = lineAt(time, type, context, message) + QStringLiteral("\r\n");
        Platform::appendToFile(filePath, QTextCodec::codecForLocale()->fromUnicode(text));
    }
    t_inHandler = false;
}
