#ifndef TAVIX_INSTALLJOURNAL_H
#define TAVIX_INSTALLJOURNAL_H

#include <QJsonObject>
#include <QString>

// The installation in progress, kept in one file while it runs: an installation that a crash or a restart
// cut off is still visible at the next start.
class InstallJournal
{
public:
    explicit InstallJournal(const QString& filePath);

    // Records the installation that starts now (package, version, file). False when it cannot be written.
    bool begin(const QString& package, const QString& version, const QString& packageFile) const;
    // The installation ended: the file goes away.
    void end() const;
    // What an earlier run left behind: the recorded object ("package", "version", "file", "started"), or an
    // empty object when nothing was interrupted. Takes the file away.
    QJsonObject takeInterrupted() const;

    QString filePath() const { return m_filePath; }

private:
    QString m_filePath;
};

#endif // TAVIX_INSTALLJOURNAL_H
