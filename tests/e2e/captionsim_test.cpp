// captionsim as a program: the options it refuses, and a host that stops reading.
#include "support/fakeserialport.h"
#include "support/programs.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace cdesk::test;
using cdesk::test::hex;

namespace {

// Options it cannot serve with are a usage error on stderr and exit code 2.
TEST(CaptionsimTest, BadOptionsAreUsageErrors) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plain.txt"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("x");
    }
    const struct {
        QStringList arguments;
        const char* says; // a part of the message
    } cases[] = {
        {{"--tcp", "http"}, "--tcp"},
        {{"--tcp", "65536"}, "0 to 65535"},
        {{"--tcp", "-1"}, "0 to 65535"},
        {{"--tcp", "0", "--state", dir.path()}, "--state"},
        {{"--pty", "--render", file}, "--render"},
        {{"--pty", "--devices", "0,99"}, "bad base address: 99 (each a different number 0..62)"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runProgram(QStringLiteral("captionsim"), c.arguments);
        const std::string what = c.arguments.join(u' ').toStdString();
        EXPECT_EQ(run.exitCode, 2) << what << "\n" << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("captionsim: "))) << what;
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.says))) << what << "\n" << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << what; // nothing was served
    }
    // The edges of the range and a render folder still to be made are fine: the port is printed.
    SimulatorProcess sim({QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--render"),
                          dir.filePath(QStringLiteral("new"))});
    bool ok = false;
    EXPECT_GT(sim.where.toInt(&ok), 0);
    EXPECT_TRUE(ok) << sim.where.toStdString();
}

// A TCP client with a small receive buffer, on 127.0.0.1.
int connectSmall(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<quint16>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const QByteArray& bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The host asks for far more than the socket holds and never reads. captionsim keeps the answers
// until the socket takes them and goes on serving: a loop retrying the full socket would never
// come back to its standard input.
TEST(CaptionsimTest, HostThatStopsReadingLeavesTheLoopServing) {
    SimulatorProcess sim({QStringLiteral("--tcp"), QStringLiteral("0")});
    const int fd = connectSmall(sim.where.toInt());
    ASSERT_GE(fd, 0) << sim.where.toStdString();
    // A scroll line of 8000 code bytes, then 2000 read-backs of about 8 kB each.
    QByteArray bytes = hex("5A 5B FF 22 00 00 00 1F 40");
    for (int i = 0; i < 4000; ++i)
        bytes += hex("B0 A1");
    for (int i = 0; i < 2000; ++i)
        bytes += hex("5A 5B 00 84 FE");
    ASSERT_TRUE(sendAll(fd, bytes));

    for (int round = 0; round < 10; ++round) {
        sim.process.write("fault off\n");
        bool confirmed = false;
        while (!confirmed && (sim.process.canReadLine() || sim.process.waitForReadyRead(10000)))
            confirmed = sim.process.readLine().startsWith("faults:");
        ASSERT_TRUE(confirmed) << "round " << round;
    }
    ::close(fd);
}

} // namespace
