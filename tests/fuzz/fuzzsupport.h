#pragma once

// What the fuzz targets share: a quiet Qt, an application object for the targets that need one, a check that
// ends the run with a message, and a sequential device that is fed in pieces.

#include <QByteArray>
#include <QIODevice>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// An oracle's failure: libFuzzer records the input as a crash.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "FUZZ_CHECK failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);                   \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

namespace FuzzSupport {

// Drops every log line (the code under test writes one per message; printing them costs most of the time).
void silenceQt();

// A QCoreApplication (or, with gui, an offscreen QApplication) that lives until the process exits.
void ensureApplication(bool gui = false);

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size));
}

// A sequential read-only device whose bytes arrive with feed(), like a socket's.
class ChunkDevice : public QIODevice
{
public:
    ChunkDevice() { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    void feed(const QByteArray& bytes) { m_pending.append(bytes); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_pending.size() + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = qMin<qint64>(maxSize, m_pending.size());
        std::copy(m_pending.constData(), m_pending.constData() + n, data);
        m_pending.remove(0, static_cast<int>(n));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_pending;
};

// Cut points of a stream of the given size, drawn from seed: ascending, each within (0, size).
QList<int> cutPoints(uint32_t seed, int size);

} // namespace FuzzSupport
