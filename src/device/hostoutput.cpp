#include "device/hostoutput.h"

#include <cerrno>
#include <unistd.h>

namespace cdesk::device {

HostOutput::HostOutput()
    : HostOutput([](int fd, const char* data, size_t size) { return ::write(fd, data, size); }) {}

HostOutput::HostOutput(WriteCall write)
    : m_write(std::move(write)) {}

bool HostOutput::flush(int fd) {
    bool done = true;
    while (m_sent < m_pending.size()) {
        ++m_attempts;
        const ssize_t n =
            m_write(fd, m_pending.constData() + m_sent, static_cast<size_t>(m_pending.size() - m_sent));
        if (n > 0) {
            m_sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            done = false; // full: try again when the descriptor is writable
            break;
        }
        m_sent = m_pending.size(); // the host is gone: what is pending is lost
    }
    // Drop what has gone out, now and then rather than after every write.
    if (m_sent == m_pending.size()) {
        clear();
    } else if (m_sent > m_pending.size() / 2) {
        m_pending.remove(0, m_sent);
        m_sent = 0;
    }
    return done;
}

} // namespace cdesk::device
