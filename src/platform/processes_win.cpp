#include "processes.h"

#include "platform.h"
#include "win32/win32processes.h"

#include <QByteArray>
#include <QDebug>
#include <QList>
#include <QPair>
#include <QTextCodec>

namespace {

const unsigned long TaskListTimeoutMs = 30000;

// The shell starts a program with this process's environment and takes no other. For the duration of the
// call that environment is therefore made what a started program gets (Platform::childEnvironment: no
// secret variables, an absolute ALLUSERSPROFILE) and put back afterwards. (Start-up runs these calls before
// any cloud client reads its secret.)
class ChildEnvironmentScope
{
public:
    ChildEnvironmentScope()
    {
        for (const QString& name : Platform::secretEnvironmentVariables()) {
            const QByteArray key = name.toLatin1();
            if (qEnvironmentVariableIsSet(key.constData())) {
                m_saved.append({key, qgetenv(key.constData())});
                qunsetenv(key.constData());
            }
        }
        const QString common = qEnvironmentVariable("ALLUSERSPROFILE");
        const QString absolute = Platform::absoluteFolderOnce(common);
        if (!common.isEmpty() && absolute != common) {
            m_saved.append({QByteArrayLiteral("ALLUSERSPROFILE"), common.toLocal8Bit()});
            qputenv("ALLUSERSPROFILE", absolute.toLocal8Bit());
        }
    }
    ~ChildEnvironmentScope()
    {
        for (const auto& saved : m_saved)
            qputenv(saved.first.constData(), saved.second);
    }
    ChildEnvironmentScope(const ChildEnvironmentScope&) = delete;
    ChildEnvironmentScope& operator=(const ChildEnvironmentScope&) = delete;

private:
    QList<QPair<QByteArray, QByteArray>> m_saved;
};

} // namespace

namespace Platform {

QStringList taskList(TaskListCodec codec)
{
    const std::string output = win32::runTaskList(TaskListTimeoutMs);
    const QByteArray bytes(output.data(), static_cast<int>(output.size()));
    QString text;
    if (codec == TaskListCodec::Utf8) {
        text = QString::fromUtf8(bytes);
    } else if (QTextCodec* gbk = QTextCodec::codecForName("GBK")) {
        text = gbk->toUnicode(bytes);
    }
    QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

void terminateProcesses(const QString& name)
{
    win32::terminateProcessesByName(name.toUtf8().toStdString(), [](int index, unsigned long pid) {
        qDebug() << "dwPidList[" << index << "]:" << pid;
    });
}

bool shellOpen(const QString& file, const QString& workingDir)
{
    const ChildEnvironmentScope hidden;
    return win32::shellOpen(file.toStdWString(), workingDir.toStdWString());
}

bool runElevatedAndWait(const QString& program, const QStringList& arguments)
{
    const ChildEnvironmentScope hidden;
    return win32::runElevatedAndWait(program.toStdWString(), arguments.join(QLatin1Char(' ')).toStdWString());
}

} // namespace Platform
