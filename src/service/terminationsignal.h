#ifndef TAVIX_TERMINATIONSIGNAL_H
#define TAVIX_TERMINATIONSIGNAL_H

#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGINT as a Qt signal: the handler only writes the signal's number into a pipe, whose reading end
// the event loop watches. One instance per process.
class TerminationSignal : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignal(QObject* parent = nullptr);
    ~TerminationSignal() override;

    bool isInstalled() const { return m_pNotifier != nullptr; }

signals:
    void received(int signalNumber);

private:
    void readPipe();

    QSocketNotifier* m_pNotifier = nullptr;
};

#endif // TAVIX_TERMINATIONSIGNAL_H
