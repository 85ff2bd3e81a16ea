/*
 * Serves a simulated caption line to a host over a pseudo-terminal or a loopback TCP socket. run()
 * drives everything from one poll loop. On each pass it refills the wire-time credit, lets the
 * line tick, hands due replies to HostOutput and writes the state and render files. It then waits
 * on the host descriptor, the listening socket and standard input. Replies from CaptionLine wait
 * in m_replies, sorted by the time they are due. Bytes the host has not taken yet wait in m_output
 * until the descriptor is writable.
 */
#include "device/lineserver.h"

#include "edges/clock.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace cdesk::device {

namespace {

// Set from the signal handler and tested on every pass of run(). It is a file-wide flag, so the
// static stop() works without an instance.
volatile std::sig_atomic_t g_stop = 0;

constexpr int kIdleTickMs = 20;    // settles the parsers and the auto-close timers
constexpr int kReadChunk = 4096;   // bytes a read takes at most
// Caps the credit, so after a quiet spell the host can still send at most 64 bytes at once.
constexpr double kBurstBytes = 64; // wire time: bytes the line may owe at most

// Returns 0 for a terminal speed outside the table.
int baudOfTermios(speed_t speed) {
    static const struct {
        speed_t code;
        int baud;
    } kTable[] = {{B1200, 1200},   {B2400, 2400},   {B4800, 4800},   {B9600, 9600},
                  {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}};
    for (const auto& entry : kTable) {
        if (entry.code == speed)
            return entry.baud;
    }
    return 0;
}

// Any rate not listed falls back to 115200.
speed_t termiosOfBaud(int baud) {
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    default:
        return B115200;
    }
}

// Reads errno, so it must be called right after the failing call and before anything else can
// change errno.
QString systemError(const char* what) {
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

LineServer::LineServer(const LineOptions& line, const Options& options)
    : m_line(line)
    , m_options(options) {}

// Removes the symlink too, so a later start does not find a link to a slave that no longer exists.
LineServer::~LineServer() {
    closeClient();
    for (int fd : {m_master, m_slaveHold, m_listen}) {
        if (fd >= 0)
            ::close(fd);
    }
    if (!m_options.linkPath.isEmpty())
        QFile::remove(m_options.linkPath);
}

// Only raises the flag. run() notices it on its next pass, which is at most one poll timeout away
// or sooner when a signal interrupts poll.
void LineServer::stop() {
    g_stop = 1;
}

// The socket listens on loopback only, with a backlog of one. With port 0 the system picks a free
// port, and getsockname reads back which one it chose.
QString LineServer::start(QString* error) {
    if (m_options.tcp) {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_listen < 0) {
            *error = systemError("socket");
            return {};
        }
        const int yes = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<quint16>(m_options.tcpPort));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listen, 1) != 0) {
            *error = systemError("bind");
            return {};
        }
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        return QString::number(ntohs(address.sin_port));
    }

    // grantpt and unlockpt must succeed before the slave can be opened through ptsname.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        *error = systemError("posix_openpt");
        return {};
    }
    m_slavePath = QString::fromLocal8Bit(::ptsname(m_master));
    // Holding the slave open keeps the master readable between the host's sessions and keeps
    // the terminal settings; raw mode so that no echo or line editing touches the bytes.
    m_slaveHold = ::open(::ptsname(m_master), O_RDWR | O_NOCTTY);
    if (m_slaveHold < 0) {
        *error = systemError("open slave");
        return {};
    }
    // The raw mode and speed go on the slave, and the master is made non-blocking, so a read or
    // write never stalls the loop.
    termios tio{};
    ::tcgetattr(m_slaveHold, &tio);
    ::cfmakeraw(&tio);
    ::cfsetspeed(&tio, termiosOfBaud(m_options.hostBaud));
    ::tcsetattr(m_slaveHold, TCSANOW, &tio);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    if (!m_options.linkPath.isEmpty()) {
        // Any old file at the link path is removed first, because QFile::link fails when the name
        // is already taken.
        QFile::remove(m_options.linkPath);
        if (!QFile::link(m_slavePath, m_options.linkPath)) {
            *error = QStringLiteral("cannot link %1").arg(m_options.linkPath);
            return {};
        }
    }
    return m_slavePath;
}

int LineServer::hostFd() const {
    return m_options.tcp ? m_client : m_master;
}

// If the master's settings cannot be read, the configured speed is used.
int LineServer::currentHostBaud() const {
    if (m_options.tcp)
        return m_options.hostBaud;
    // On Linux the master reports the slave's settings: the speed the host chose.
    termios tio{};
    if (::tcgetattr(m_master, &tio) != 0)
        return m_options.hostBaud;
    return baudOfTermios(::cfgetospeed(&tio));
}

// Each reply goes after every queued reply due at the same time or earlier. The deque stays sorted
// by atMs, and replies due together keep the order they were produced in.
void LineServer::schedule(const QList<LineReply>& replies) {
    for (const LineReply& reply : replies) {
        auto pos = m_replies.begin();
        while (pos != m_replies.end() && pos->atMs <= reply.atMs)
            ++pos;
        m_replies.insert(pos, reply);
    }
}

void LineServer::readHost(qint64 nowMs) {
    const int fd = hostFd();
    if (fd < 0)
        return;
    qsizetype allowed = kReadChunk;
    if (m_line.wireTime()) {
        allowed = static_cast<qsizetype>(m_credit);
        if (allowed <= 0)
            return;
    }
    QByteArray bytes(allowed, '\0');
    const ssize_t got = ::read(fd, bytes.data(), static_cast<size_t>(allowed));
    if (got == 0 && m_options.tcp) {
        closeClient();
        return;
    }
    if (got <= 0)
        return;
    bytes.truncate(got);
    m_credit -= static_cast<double>(got);
    schedule(m_line.receive(bytes, nowMs, currentHostBaud()));
    afterFrames();
}

// Every due reply leaves the queue, even when there is no host to hear it, so the queue never
// backs up behind a missing client.
void LineServer::deliverDue(qint64 nowMs) {
    const int fd = hostFd();
    while (!m_replies.empty() && m_replies.front().atMs <= nowMs) {
        const LineReply reply = m_replies.front();
        m_replies.pop_front();
        // An answer at another speed than the host's is noise to it: not heard.
        if (fd >= 0 && reply.baud == currentHostBaud())
            m_output.append(reply.bytes);
    }
    // What the host does not take now waits for the descriptor to be writable (see run()).
    if (fd >= 0 && m_output.pending())
        m_output.flush(fd);
}

// Does work only when the line has heard a new frame since the last call.
void LineServer::afterFrames() {
    if (m_line.framesHeard() == m_framesSeen)
        return;
    m_framesSeen = m_line.framesHeard();
    if (!m_options.statePath.isEmpty()) {
        // QSaveFile writes to a temporary file and swaps it in on commit, so a reader never sees
        // half a file.
        QSaveFile file(m_options.statePath);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(m_line.dumpJson());
            file.commit();
        }
    }
    if (!m_options.renderDir.isEmpty()) {
        QDir().mkpath(m_options.renderDir);
        for (int address : m_line.channelAddresses()) {
            const quint64 revision = m_line.channel(address)->revision;
            // Only channels whose revision changed since they were last drawn are saved again.
            if (m_rendered.contains(address) && m_rendered.value(address) == revision)
                continue;
            m_rendered.insert(address, revision);
            m_line.render(address).save(
                QDir(m_options.renderDir).filePath(QStringLiteral("channel-%1.png").arg(address)));
        }
    }
}

void LineServer::handleCommand(const QByteArray& text) {
    const QString line = QString::fromUtf8(text).trimmed();
    if (line.isEmpty())
        return;
    if (line == u"quit") {
        stop();
        return;
    }
    // An unknown fault name falls through to the unknown-command message.
    if (line.startsWith(u"fault ") && m_line.faults().apply(line.mid(6))) {
        std::fprintf(stdout, "faults: %s\n", qPrintable(m_line.faults().names().join(u' ')));
        std::fflush(stdout);
        return;
    }
    std::fprintf(stderr, "captionsim: unknown command: %s\n", qPrintable(line));
}

// On TCP, output still waiting belonged to the client that left and is thrown away. On a pty it is
// kept, because the master stays open.
void LineServer::closeClient() {
    if (m_client >= 0)
        ::close(m_client);
    m_client = -1;
    if (m_options.tcp)
        m_output.clear();
}

// The handler is a lambda without captures, so it converts to a plain function pointer. SIGPIPE is
// ignored, so a write to a closed socket fails with an error instead of ending the process, and
// HostOutput then drops what was pending.
int LineServer::run() {
    struct sigaction action {};
    action.sa_handler = [](int) { LineServer::stop(); };
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    SteadyClock clock;
    m_creditMs = clock.nowMs();
    while (!g_stop) {
        const qint64 now = clock.nowMs();
        if (m_line.wireTime()) {
            // Ten bits go on the wire per byte, so baud/10 bytes a second is baud/10000 bytes a
            // millisecond. At 115200 that is 11.52 bytes per ms, and at 9600 it is 0.96, capped at
            // kBurstBytes.
            const double perMs = currentHostBaud() / 10000.0;
            m_credit = std::min(kBurstBytes, m_credit + static_cast<double>(now - m_creditMs) * perMs);
        }
        // Updated on every pass, so each refill counts only the time since the previous pass.
        m_creditMs = now;
        schedule(m_line.tick(now));
        deliverDue(now);
        afterFrames();

        pollfd fds[3];
        int count = 0;
        const int host = hostFd();
        // The host is watched for reading only while at least one byte of credit is available, and
        // for writing only while output is waiting.
        const bool hostReadable = host >= 0 && (!m_line.wireTime() || m_credit >= 1);
        const bool hostWritable = host >= 0 && m_output.pending();
        if (hostReadable || hostWritable)
            fds[count++] = {
                host, static_cast<short>((hostReadable ? POLLIN : 0) | (hostWritable ? POLLOUT : 0)), 0};
        // The listening socket is polled only while no client is connected, so one client is
        // served at a time.
        if (m_options.tcp && m_client < 0)
            fds[count++] = {m_listen, POLLIN, 0};
        if (m_stdinOpen)
            fds[count++] = {STDIN_FILENO, POLLIN, 0};
        // The wait ends when the next reply is due, at most 20 ms and at least 0. Under wire time
        // with the host not readable, the loop wakes every millisecond to refill the credit.
        int timeout = kIdleTickMs;
        if (!m_replies.empty())
            timeout = static_cast<int>(
                qBound<qint64>(qint64(0), m_replies.front().atMs - now, qint64(kIdleTickMs)));
        if (m_line.wireTime() && !hostReadable)
            timeout = 1;
        const int ready = ::poll(fds, static_cast<nfds_t>(count), timeout);
        // A timeout or an interrupted poll simply starts the next pass, which also checks g_stop.
        if (ready <= 0)
            continue;
        for (int i = 0; i < count; ++i) {
            if (fds[i].fd == host && (fds[i].revents & POLLOUT))
                m_output.flush(host);
            // A hang-up or an error is treated like readable data, so the read that follows sees
            // the end or the error and reacts to it.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            if (fds[i].fd == STDIN_FILENO) {
                char buffer[256];
                const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
                if (n <= 0) {
                    m_stdinOpen = false;
                    continue;
                }
                // A partial line stays in the buffer until its newline arrives with a later read.
                m_stdinBuffer.append(buffer, n);
                qsizetype end;
                while ((end = m_stdinBuffer.indexOf('\n')) >= 0) {
                    handleCommand(m_stdinBuffer.left(end));
                    m_stdinBuffer.remove(0, end + 1);
                }
            } else if (fds[i].fd == m_listen) {
                // The client is made non-blocking, like the pty master, so a read or write never
                // stalls the loop.
                m_client = ::accept(m_listen, nullptr, nullptr);
                if (m_client >= 0)
                    ::fcntl(m_client, F_SETFL, ::fcntl(m_client, F_GETFL) | O_NONBLOCK);
            } else if (hostReadable) {
                // The time is read again here because poll may have waited a while since now was
                // taken.
                readHost(clock.nowMs());
            }
        }
    }
    return 0;
}

} // namespace cdesk::device
