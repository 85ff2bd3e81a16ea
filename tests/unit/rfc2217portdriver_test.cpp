// The COM-port driver against a scripted server on 127.0.0.1: what it says on open and on a
// change of speed, what it makes of the server's Telnet bytes, and how it goes on when the server
// refuses the option, stays silent or hangs up (the last also for the plain TCP driver).
#include "link/portfailure.h"
#include "link/rfc2217portdriver.h"
#include "link/tcpportdriver.h"
#include "link/telnetcodec.h"

#include <QCoreApplication>
#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace cdesk {
namespace {

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// A server on its own thread: it keeps what the driver sent, sends a rule's answer once the bytes
// it waits for have come, and sends what the test hands it.
class ScriptedServer {
public:
    struct Rule {
        QByteArray when;
        QByteArray answer;
    };

    explicit ScriptedServer(QList<Rule> rules)
        : m_rules(std::move(rules)) {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listen, 1) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        if (::pipe(m_wake) != 0)
            return;
        m_thread = std::thread([this] { run(); });
    }
    ~ScriptedServer() {
        m_stop = true;
        send({});
        if (m_thread.joinable())
            m_thread.join();
        for (const int fd : {m_listen, m_wake[0], m_wake[1]})
            if (fd >= 0)
                ::close(fd);
    }

    quint16 port() const { return m_port; }
    QString url() const { return QStringLiteral("rfc2217://127.0.0.1:%1").arg(m_port); }

    void send(const QByteArray& bytes) {
        {
            const std::lock_guard lock(m_mutex);
            m_outbox += bytes;
        }
        const char wake = 0;
        [[maybe_unused]] const auto written = ::write(m_wake[1], &wake, 1);
    }
    QByteArray received() {
        const std::lock_guard lock(m_mutex);
        return m_received;
    }
    // Until `bytes` has come from the driver, up to five seconds.
    bool awaitReceived(const QByteArray& bytes) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_received.contains(bytes); });
    }
    // Closes the connection, and returns once it is closed.
    bool hangUp() {
        m_hangUp = true;
        send({});
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_closed; });
    }

private:
    void run() {
        const int client = ::accept(m_listen, nullptr, nullptr);
        if (client < 0)
            return;
        while (!m_stop) {
            pollfd fds[2] = {{client, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) <= 0)
                continue;
            if (m_hangUp)
                break;
            QByteArray out;
            if (fds[1].revents & POLLIN) {
                char drop[64];
                [[maybe_unused]] const auto n = ::read(m_wake[0], drop, sizeof drop);
            }
            if (fds[0].revents & POLLIN) {
                char buffer[4096];
                const ssize_t n = ::read(client, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                const std::lock_guard lock(m_mutex);
                m_received.append(buffer, n);
                for (Rule& rule : m_rules) {
                    if (!rule.when.isEmpty() && m_received.contains(rule.when)) {
                        m_outbox += rule.answer;
                        rule.when.clear();
                    }
                }
                m_changed.notify_all();
            }
            {
                const std::lock_guard lock(m_mutex);
                out = std::exchange(m_outbox, {});
            }
            if (!out.isEmpty() && ::write(client, out.constData(), static_cast<size_t>(out.size())) < 0)
                break;
        }
        ::close(client);
        const std::lock_guard lock(m_mutex);
        m_closed = true;
        m_changed.notify_all();
    }

    QList<Rule> m_rules;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_hangUp{false};
    bool m_closed = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QByteArray m_received;
    QByteArray m_outbox;
};

const QByteArray kStart = hex("FFFB00FFFD00FFFB2C");
const QByteArray kLineSettings = hex("FFFA2C0208FFF0FFFA2C0301FFF0FFFA2C0401FFF0FFFA2C0C03FFF0");

// Answers the option and each setting as ser2net does; also asks for an option we don't speak
// and sends a byte from before the purge.
QList<ScriptedServer::Rule> agreeingServer() {
    return {
        {kStart, hex("FFFD00FFFB00FFFD2CFFFB01")},
        {TelnetCodec::setBaudRate(9600), hex("FFFA2C6500002580FFF0") + hex("EE")},
        {kLineSettings, hex("FFFA2C6608FFF0FFFA2C6701FFF0FFFA2C6801FFF0FFFA2C7003FFF0")},
        {TelnetCodec::setBaudRate(115200), hex("FFFA2C650001C200FFF0")},
    };
}

// Reads until n data bytes have come, waiting at most ten times.
QByteArray readData(SerialPort& port, int n) {
    QByteArray data;
    for (int tries = 0; tries < 10 && data.size() < n; ++tries) {
        port.waitForInput(1000);
        data += port.readAll();
    }
    return data;
}

struct Rfc2217Driver : ::testing::Test {
    void SetUp() override {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "unit_tests";
            static char* argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
    }
};

TEST_F(Rfc2217Driver, OpensWithTheLineSettingsAndSetsEachNewSpeedBeforeTheNextByte) {
    ScriptedServer server(agreeingServer());
    Rfc2217PortDriver port;
    ASSERT_EQ(port.open(server.url(), QStringLiteral("9600,N,8,1")), PortFailure::kNone)
        << port.errorText().toStdString();
    EXPECT_TRUE(port.setsServerSpeed());
    EXPECT_EQ(port.takeNotice(), QString());
    // Binary both ways and the option; the refusal of the server's WILL ECHO; then the speed, 8
    // data bits, no parity, one stop bit, purge both ways.
    ASSERT_TRUE(server.awaitReceived(kLineSettings));
    EXPECT_EQ(server.received().toHex(' '),
              (kStart + hex("FFFE01") + TelnetCodec::setBaudRate(9600) + kLineSettings).toHex(' '));
    // The byte that came before the purge's answer is gone.
    EXPECT_EQ(port.inputCount(), 0);

    const QByteArray before = server.received();
    ASSERT_EQ(port.write(hex("5A5BFF1777FF")), PortFailure::kNone);
    ASSERT_EQ(port.setSettings(QStringLiteral("115200,N,8,1")), PortFailure::kNone);
    ASSERT_EQ(port.write(hex("01")), PortFailure::kNone);
    ASSERT_TRUE(server.awaitReceived(before + hex("5A5BFFFF1777FFFF")));
    ASSERT_TRUE(server.awaitReceived(TelnetCodec::setBaudRate(115200) + hex("01")));
    port.close();
}

TEST_F(Rfc2217Driver, TheReaderSeesDataBytesOnly) {
    ScriptedServer server(agreeingServer());
    Rfc2217PortDriver port;
    ASSERT_EQ(port.open(server.url(), QStringLiteral("9600,N,8,1")), PortFailure::kNone);

    // Telnet bytes alone are no input: the wait runs out and nothing is there to read.
    server.send(hex("FFF1FFFA2C6A60FFF0FFFA2C6B30FFF0"));
    EXPECT_FALSE(port.waitForInput(300));
    EXPECT_EQ(port.inputCount(), 0);
    EXPECT_EQ(port.readAll(), QByteArray());

    // A doubled FF and a report split over two writes.
    server.send(hex("00FF"));
    server.send(hex("FF0D0AFFFA2C"));
    server.send(hex("6A00FFF0FFFF"));
    EXPECT_EQ(readData(port, 5).toHex(' '), hex("00FF0D0AFF").toHex(' '));
    EXPECT_EQ(port.inputCount(), 0);
}

TEST_F(Rfc2217Driver, AServerWithoutTheOptionIsToldOnceAndDrivenAsRawTcp) {
    const struct {
        const char* what;
        QList<ScriptedServer::Rule> rules;
        QByteArray sent; // what 5A FF becomes on the way
    } cases[] = {
        {"DONT", {{kStart, hex("FFFD00FFFB00FFFE2C")}}, hex("5AFFFF")},
        {"WONT", {{kStart, hex("FFFC2C")}}, hex("5AFFFF")},
        // Not a word of Telnet: a raw TCP server, which gets the bytes as they are.
        {"silent", {}, hex("5AFF")},
    };
    for (const auto& c : cases) {
        ScriptedServer server(c.rules);
        Rfc2217PortDriver port;
        ASSERT_EQ(port.open(server.url(), QStringLiteral("9600,N,8,1")), PortFailure::kNone) << c.what;
        EXPECT_FALSE(port.setsServerSpeed()) << c.what;
        EXPECT_EQ(port.takeNotice(),
                  QStringLiteral("串口服务器不支持远程设置波特率：127.0.0.1:%1").arg(server.port()))
            << c.what;
        EXPECT_EQ(port.takeNotice(), QString()) << c.what;
        // A change of speed no longer goes to the server.
        ASSERT_EQ(port.setSettings(QStringLiteral("115200,N,8,1")), PortFailure::kNone) << c.what;
        ASSERT_EQ(port.write(hex("5AFF")), PortFailure::kNone) << c.what;
        ASSERT_TRUE(server.awaitReceived(kStart + c.sent))
            << c.what << ' ' << server.received().toHex(' ').toStdString();
        EXPECT_FALSE(server.received().contains(hex("FFFA2C"))) << c.what;
        port.close();
    }
}

// A server that hangs up between two frames: the next frame fails with the reason instead of
// going nowhere as if sent, on the Telnet line and on the plain one alike.
TEST_F(Rfc2217Driver, AServerThatHungUpFailsTheNextWrite) {
    const auto rfc2217 = [] { return std::make_unique<Rfc2217PortDriver>(); };
    const auto tcp = [] { return std::make_unique<TcpPortDriver>(); };
    const struct {
        const char* what;
        std::function<std::unique_ptr<SerialPort>()> make;
        QString scheme;
        QList<ScriptedServer::Rule> rules;
    } cases[] = {
        {"rfc2217", rfc2217, QStringLiteral("rfc2217"), agreeingServer()},
        {"rfc2217 on a raw server", rfc2217, QStringLiteral("rfc2217"), {}},
        {"tcp", tcp, QStringLiteral("tcp"), {}},
    };
    for (const auto& c : cases) {
        ScriptedServer server(c.rules);
        const std::unique_ptr<SerialPort> port = c.make();
        ASSERT_EQ(port->open(QStringLiteral("%1://127.0.0.1:%2").arg(c.scheme).arg(server.port()),
                             QStringLiteral("9600,N,8,1")),
                  PortFailure::kNone)
            << c.what;
        ASSERT_EQ(port->write(hex("5A5B01")), PortFailure::kNone) << c.what;
        ASSERT_TRUE(server.awaitReceived(hex("5A5B01"))) << c.what;
        ASSERT_TRUE(server.hangUp()) << c.what;
        EXPECT_EQ(port->write(hex("5A5B02")), PortFailure::kOther) << c.what;
        EXPECT_TRUE(port->errorText().startsWith(QStringLiteral("网络串口断开了连接："))) << c.what;
        port->close();
    }
}

} // namespace
} // namespace cdesk
