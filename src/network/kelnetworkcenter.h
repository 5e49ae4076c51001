#ifndef TAVIX_KELNETWORKCENTER_H
#define TAVIX_KELNETWORKCENTER_H

#include <QObject>

// The network center's class identity; it holds nothing and nothing creates it.
class KelNetWorkCenter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};

#endif // TAVIX_KELNETWORKCENTER_H
