#ifndef TAVIX_LOGCAPTURE_H
#define TAVIX_LOGCAPTURE_H

#include <QStringList>
#include <QtGlobal>

// Collects every Qt log line written while it lives (debug, info, warning), in order; the previous message
// handler is restored when it goes away. Lines written from other threads are collected too.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    // The collected lines that start with the given text.
    QStringList linesStartingWith(const QString& prefix) const;
    void clear();

private:
    QtMessageHandler m_previous;
};

#endif // TAVIX_LOGCAPTURE_H
