#pragma once

#include <QByteArray>
#include <functional>
#include <sys/types.h>

namespace cdesk::device {

// Bytes on their way to the host over a non-blocking descriptor. A flush writes only what the
// descriptor takes now and keeps the rest; the owner waits until the descriptor is writable
// (POLLOUT) before flushing again, so a host that stops reading never makes the loop spin.
class HostOutput {
public:
    // The write call, ::write unless a test counts or limits the attempts.
    using WriteCall = std::function<ssize_t(int fd, const char* data, size_t size)>;

    HostOutput();
    explicit HostOutput(WriteCall write);

    void append(const QByteArray& bytes) { m_pending += bytes; }
    // Writes until everything is out or the descriptor would block (one failed attempt at most).
    // True when nothing is left to write. A descriptor that fails otherwise loses what is pending.
    bool flush(int fd);
    bool pending() const { return m_sent < m_pending.size(); }
    qsizetype pendingBytes() const { return m_pending.size() - m_sent; }
    void clear() {
        m_pending.clear();
        m_sent = 0;
    }

    qint64 writeAttempts() const { return m_attempts; }

private:
    WriteCall m_write;
    QByteArray m_pending;
    qsizetype m_sent = 0; // bytes at the front of m_pending that have gone out
    qint64 m_attempts = 0;
};

} // namespace cdesk::device
