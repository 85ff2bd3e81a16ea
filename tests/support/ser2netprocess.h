#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace cdesk::test {

// Debian's ser2net with a config of the test's own, on a free 127.0.0.1 port, in front of one
// serial device (a captionsim pseudo-terminal): a network serial server the tests can reach.
class Ser2netProcess {
public:
    static constexpr auto kProgram = "/usr/sbin/ser2net";

    enum class Mode {
        Rfc2217, // Telnet with the COM-port option: the client sets the line
        Raw,     // plain TCP: the line stays as configured
        Telnet,  // Telnet without the COM-port option
    };

    // device: the serial device; settings: the line the server opens it at, e.g. "115200n81".
    Ser2netProcess(const QString& device, Mode mode, const QString& settings);
    ~Ser2netProcess();

    // Starts the server and waits until it accepts connections.
    bool start();
    bool stop();

    quint16 port() const { return m_port; }
    // The port target that leads to it: rfc2217:// for the Telnet modes, tcp:// for raw.
    QString url() const;
    QString log() const { return m_log; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_device;
    Mode m_mode;
    QString m_settings;
    quint16 m_port = 0;
    QString m_log;
};

} // namespace cdesk::test
