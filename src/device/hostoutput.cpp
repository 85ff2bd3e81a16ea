#include "device/hostoutput.h"

#include <cerrno>
#include <unistd.h>

namespace cdesk::device {

HostOutput::HostOutput()
    : HostOutput([](int fd, const char* data, size_t size) { return ::write(fd, data, size); }) {}

HostOutput::HostOutput(WriteCall write)
    : m_write(std::move(write)) {}

bool HostOutput::flush(int fd) {
    while (!m_pending.isEmpty()) {
        ++m_attempts;
        const ssize_t n = m_write(fd, m_pending.constData(), static_cast<size_t>(m_pending.size()));
        if (n > 0) {
            m_pending.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return false;  // full: try again when the descriptor is writable
        m_pending.clear(); // the host is gone
        return true;
    }
    return true;
}

} // namespace cdesk::device
