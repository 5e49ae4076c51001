#ifndef TAVIX_KELUPDATEDATA_H
#define TAVIX_KELUPDATEDATA_H

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QWidget>

// What the update page knows about the current run: the launch data of the product, the main package on
// offer, the version answer's reference data and list, and the reference packages still to be installed.
// A widget without look that is never shown; every getter returns a copy and reads leniently (a missing
// key or a value of another type reads as the empty string).
class KelUpdateData : public QWidget
{
    Q_OBJECT

public:
    explicit KelUpdateData(QWidget* parent = nullptr);

    void setLaunchInfo(const QJsonObject& info);
    QString launchValue(const QString& key) const;

    QJsonObject packageInfo() const;
    QString packageValue(const QString& key) const;

    QJsonObject referenceData() const;
    QJsonArray referenceList() const;

    QMap<QString, QJsonObject> pendingReferences() const;
    void setPendingReferences(const QMap<QString, QJsonObject>& map);
    // Removes the entry with exactly this name; returns the number removed (0 or 1).
    int removePendingReference(const QString& name);

    // The update service's answer as the page built it: the package replaces packageInfo whole; its
    // "reference" text (JSON) gives referenceData (its "data" object) and referenceList ("data.reference").
    void setServerVersionInfo(const QJsonObject& main);
    // The cloud's answer, unchanged. Nothing changes unless "success" is true; then packageInfo is
    // updated key by key from "data", referenceList is "data.reference" and referenceData the whole answer.
    void setInternetVersionInfo(const QJsonObject& result);

private:
    QJsonObject m_referenceData;
    QJsonObject m_packageInfo;
    QJsonObject m_launchInfo;
    QJsonArray m_referenceList;
    QMap<QString, QJsonObject> m_pendingReferences;
};

#endif // TAVIX_KELUPDATEDATA_H
