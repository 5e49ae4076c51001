#include "logmessagehandler.h"

#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QTextStream>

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

} // namespace

namespace LogFormat {

QString defaultPath()
{
    return Platform::commonAppDataDir() + QStringLiteral("/Ombrel/TavixSoftwareUpdate/Log");
}

QString fileName(const QDateTime& time)
{
    return QStringLiteral("log_%1.txt").arg(time.toString(QStringLiteral("MM-dd_hhmm")));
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
    const QString where = QStringLiteral("(%1 %2)").arg(context.file ? QString::fromUtf8(context.file) : QString(),
                                                        QString::number(context.line));
    return QStringLiteral("%1 %2 %3 %4")
        .arg(time.toString(QStringLiteral("hh:mm:ss zzz")), typeWord(type), message, where);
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
    const QDir dir(path);
    if (!dir.exists())
        QDir().mkpath(path);
    const QDateTime now = QDateTime::currentDateTime();
    const QString name = LogFormat::fileName(now);
    const QString filePath = dir.exists() ? QStringLiteral("%1/%2").arg(path, name) : name;

    if (LogFormat::isWritten(type, level)) {
        QFile file(filePath);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            QTextStream stream(&file);
            stream << LogFormat::line(now, type, context, message) << "\r\n";
            stream.flush();
            file.close();
        }
    }
    t_inHandler = false;
}
