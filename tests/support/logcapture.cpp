/*
 * Installs a Qt message handler that appends to one list behind one mutex. Both are shared by the
 * whole process, as a plain function pointer carries no object, so overlapping captures read and
 * clear the same lines.
 */
#include "logcapture.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex g_mutex;
QStringList g_lines;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    Q_UNUSED(type)
    Q_UNUSED(context)
    QMutexLocker locker(&g_mutex);
    g_lines.append(message);
}

} // namespace

LogCapture::LogCapture()
{
    // Clearing comes before the handler is installed, so no line of the new capture is lost.
    clear();
    m_previous = qInstallMessageHandler(collect);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
}

QStringList LogCapture::lines() const
{
    QMutexLocker locker(&g_mutex);
    return g_lines;
}

QStringList LogCapture::linesStartingWith(const QString& prefix) const
{
    QStringList found;
    for (const QString& line : lines()) {
        if (line.startsWith(prefix)) {
            found.append(line);
        }
    }
    return found;
}

void LogCapture::clear()
{
    QMutexLocker locker(&g_mutex);
    g_lines.clear();
}
