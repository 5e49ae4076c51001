/*
 * Checks from outside the process that a crash leaves one readable report and still ends the
 * program by its original signal. Each row starts the probe as a child whose environment points at
 * a temporary folder, waits for it to die, then compares exit status, file name and report text
 * with the row's values. The folder must be prepared before the probe starts, because its contents
 * decide whether a report appears.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// Runs the crash probe (installs the crash handler, then fails) in a temporary common application-data
// folder and looks at what it leaves behind.
class TestCrashHandler : public QObject
{
    Q_OBJECT

private:
    // The defaults describe a run without a crash, so a probe that does not start or does not end
    // fails the caller's CrashExit comparison.
    struct Run
    {
        QProcess::ExitStatus status = QProcess::NormalExit;
        int code = -1;
        QDateTime startedUtc;
        QDateTime endedUtc;
    };

    // The variables go into the child's environment only, so the test's own time zone and folders
    // stay as they are. The two UTC times enclose the probe's whole life and let the caller bound
    // the stamp in the report's name. If the probe has not ended after 30 seconds, the default Run
    // comes back.
    static Run runProbe(const QString& commonAppData, const QString& mode, const QString& timeZone)
    {
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ALLUSERSPROFILE"), commonAppData);
        env.insert(QStringLiteral("TZ"), timeZone);
        probe.setProcessEnvironment(env);
        Run run;
        run.startedUtc = QDateTime::currentDateTimeUtc();
        probe.start(QStringLiteral(TAVIX_CRASHPROBE), {mode});
        if (!probe.waitForStarted() || !probe.waitForFinished(30000))
            return run;
        run.endedUtc = QDateTime::currentDateTimeUtc();
        run.status = probe.exitStatus();
        run.code = probe.exitCode();
        return run;
    }

private slots:
    void writesReportAndDiesBySignal_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("signalName");
        QTest::addColumn<QString>("timeZone");
        QTest::addColumn<int>("utcOffsetSeconds");

        QTest::newRow("null dereference, UTC") << "segv" << SIGSEGV << "SIGSEGV"
                                               << "UTC0" << 0;
        // The sign in a POSIX TZ value counts westwards, so "CST-8" lies east of UTC: local time
        // is UTC plus 8 * 3600 = 28800 seconds.
        QTest::newRow("abort, eight hours east") << "abort" << SIGABRT << "SIGABRT"
                                                 << "CST-8" << 8 * 3600;
        QTest::newRow("illegal instruction, five hours west") << "ill" << SIGILL << "SIGILL"
                                                              << "EST+5" << -5 * 3600;
        QTest::newRow("division by zero, half hour zone") << "fpe" << SIGFPE << "SIGFPE"
                                                          << "IST-5:30" << 5 * 3600 + 1800;
    }

    void writesReportAndDiesBySignal()
    {
        QFETCH(QString, mode);
        QFETCH(int, signal);
        QFETCH(QString, signalName);
        QFETCH(QString, timeZone);
        QFETCH(int, utcOffsetSeconds);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString common = dir.filePath(QStringLiteral("ProgramData"));
        QVERIFY(QDir().mkpath(common + QStringLiteral("/Ombrel")));

        const Run run = runProbe(common, mode, timeZone);
        QCOMPARE(run.status, QProcess::CrashExit);
        // For a child that crashed, QProcess on Unix gives the signal number as exit code, so this
        // shows that the original signal still ends the probe after the report is written.
        QCOMPARE(run.code, signal);

        const QStringList reports = QDir(common + QStringLiteral("/Ombrel")).entryList(QDir::Files);
        QCOMPARE(reports.size(), 1);
        const QRegularExpression nameForm(
            QStringLiteral("^(\\d{4})\\.(\\d{2})\\.(\\d{2})\\.(\\d{2})\\.(\\d{2})\\.(\\d{2})\\.coreP\\.dmp$"));
        const QRegularExpressionMatch name = nameForm.match(reports.first());
        QVERIFY2(name.hasMatch(), qPrintable(reports.first()));

        // The stamp is the probe's local time in its own time zone, within the run.
        const QDateTime stamp(QDate(name.captured(1).toInt(), name.captured(2).toInt(), name.captured(3).toInt()),
                              QTime(name.captured(4).toInt(), name.captured(5).toInt(), name.captured(6).toInt()),
                              Qt::UTC);
        // The stamp holds local wall-clock digits merely labelled UTC, so the UTC bounds are
        // shifted by the zone's offset. It has whole seconds only: a run started at 10:00:00.600
        // UTC in the +8 zone may be stamped 18:00:00, before the shifted start of 18:00:00.600,
        // hence the extra second.
        const QDateTime earliest = run.startedUtc.addSecs(utcOffsetSeconds - 1);
        const QDateTime latest = run.endedUtc.addSecs(utcOffsetSeconds + 1);
        QVERIFY2(stamp >= earliest && stamp <= latest,
                 qPrintable(stamp.toString(Qt::ISODate) + QStringLiteral(" not within ") +
                            earliest.toString(Qt::ISODate) + QStringLiteral("..") + latest.toString(Qt::ISODate)));

        QFile file(common + QStringLiteral("/Ombrel/") + reports.first());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString report = QString::fromUtf8(file.readAll());
        QVERIFY2(report.contains(QStringLiteral("signal: %1 (%2)").arg(signal).arg(signalName)), qPrintable(report));
        QVERIFY(report.contains(QStringLiteral("\nthread: ")));
        // The backtrace names the probe's failing function, and the memory map lists the probe.
        const int backtrace = report.indexOf(QStringLiteral("\nbacktrace:\n"));
        const int maps = report.indexOf(QStringLiteral("\nmaps:\n"));
        QVERIFY(backtrace >= 0 && maps > backtrace);
        // Only the text between the two headings is searched, so a match elsewhere in the report
        // does not count. The probe declares the function extern "C" and noinline, which keeps its
        // name unmangled and its frame separate.
        QVERIFY2(report.mid(backtrace, maps - backtrace).contains(QStringLiteral("crashProbeFault")),
                 qPrintable(report.left(4000)));
        QVERIFY(report.mid(maps).contains(QFileInfo(QStringLiteral(TAVIX_CRASHPROBE)).fileName()));
        // Only the null dereference has a known fault address. The line feed in the pattern keeps
        // a longer address that begins with 0x0 from matching.
        if (signal == SIGSEGV)
            QVERIFY2(report.contains(QStringLiteral("address: 0x0\n")), qPrintable(report.left(400)));
    }

    void withoutOmbrelFolderNoReport_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("signal");
        QTest::newRow("null dereference") << "segv" << SIGSEGV;
        QTest::newRow("abort") << "abort" << SIGABRT;
    }

    void withoutOmbrelFolderNoReport()
    {
        QFETCH(QString, mode);
        QFETCH(int, signal);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString common = dir.filePath(QStringLiteral("ProgramData"));
        QVERIFY(QDir().mkpath(common));

        const Run run = runProbe(common, mode, QStringLiteral("UTC0"));
        QCOMPARE(run.status, QProcess::CrashExit);
        QCOMPARE(run.code, signal);
        // Hidden entries are listed too, so the probe may neither create the Ombrel folder itself
        // nor leave a report or temporary file beside it.
        QCOMPARE(QDir(common).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestCrashHandler)
#include "tst_crashhandler.moc"
