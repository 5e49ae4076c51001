#ifndef TAVIX_KELCLOUDASYNCRESTCLIENT_H
#define TAVIX_KELCLOUDASYNCRESTCLIENT_H

#include "cloud/kelcloudrestclient.h"

// The asynchronous members of the family: eight request operations, each returning the request URL at
// once; the outcome arrives later as one of the result signals.
//
// | operation                  | URL                          | check | reply timer |
// | httpGet(params, path)      | base + path + query          | yes   | yes         |
// | httpGet(.., host)          | host + path + query          | no    | no          |
// | httpPost(params, path)     | base + path, form body       | yes   | yes         |
// | httpPost(.., host)         | host + path, form body       | no    | no          |
// | httpPut(params, path, id)  | base + path + "/" + id, form | no    | no          |
// | httpPut(.., id, host)      | host + path + "/" + id, form | no    | no          |
// | httpDelete(params, path)   | base + path + query          | yes   | no          |
// | httpDelete(.., host)       | host + path + query          | yes   | no          |
class KelCloudAsyncRestClient : public KelCloudRestClient
{
    Q_OBJECT
public:
    QString httpGet(QMap<QString, QString> params, QString path);
    virtual QString httpGet(QMap<QString, QString> params, QString path, QString host);
    QString httpPost(QMap<QString, QString> params, QString path);
    QString httpPost(QMap<QString, QString> params, QString path, QString host);
    QString httpPut(QMap<QString, QString> params, QString path, QString id);
    QString httpPut(QMap<QString, QString> params, QString path, QString id, QString host);
    QString httpDelete(QMap<QString, QString> params, QString path);
    QString httpDelete(QMap<QString, QString> params, QString path, QString host);

protected:
    KelCloudAsyncRestClient(QObject* parent, Identity identity);

    QString getUrl(const QMap<QString, QString>& params, const QString& base, const QString& path) const;
    void sendGet(const QString& url);

private:
    QString post(const QMap<QString, QString>& params, const QString& base, const QString& path, bool checked);
    QString put(const QMap<QString, QString>& params, const QString& base, const QString& path, const QString& id);
    QString deleteResource(const QMap<QString, QString>& params, const QString& base, const QString& path);
};

#endif // TAVIX_KELCLOUDASYNCRESTCLIENT_H
