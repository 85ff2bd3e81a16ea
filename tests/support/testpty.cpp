/*
 * Owns both ends of a pseudo-terminal: the constructor opens the master, unlocks the slave and
 * opens it once more as a raw keeper descriptor. Tests read what the program under test wrote
 * through readable, readInto and drain, and answer through answer; the destructor closes both
 * descriptors.
 */
#include "support/testpty.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace cdesk::test {

TestPty::TestPty() {
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    // On failure m_slave stays empty, which valid reports.
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
        return;
    m_slave = QString::fromLocal8Bit(ptsname(m_master));
    m_keeper = ::open(qPrintable(m_slave), O_RDWR | O_NOCTTY);
    termios raw{};
    // Raw mode is set through the keeper because terminal settings belong to the slave line, so
    // the program's later opens of it see no echo and no character translation.
    tcgetattr(m_keeper, &raw);
    cfmakeraw(&raw);
    tcsetattr(m_keeper, TCSANOW, &raw);
}

TestPty::~TestPty() {
    if (m_keeper >= 0)
        ::close(m_keeper);
    if (m_master >= 0)
        ::close(m_master);
}

bool TestPty::readable(int ms) const {
    pollfd fd{m_master, POLLIN, 0};
    // A timeout or error returns false, as does a wake-up without POLLIN.
    return poll(&fd, 1, ms) > 0 && (fd.revents & POLLIN);
}

void TestPty::readInto(QByteArray& bytes, int quietMs) const {
    // Stops when the line has been quiet for quietMs, or on end-of-file or a read error.
    while (readable(quietMs)) {
        char buffer[4096];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            return;
        bytes.append(buffer, n);
    }
}

QByteArray TestPty::drain(int quietMs) const {
    QByteArray bytes;
    readInto(bytes, quietMs);
    return bytes;
}

bool TestPty::answer(const QByteArray& bytes) const {
    // A short or failed write returns false.
    return ::write(m_master, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
}

} // namespace cdesk::test
