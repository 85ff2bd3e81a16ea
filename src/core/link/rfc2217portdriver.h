#pragma once

#include "link/serialport.h"
#include "link/telnetcodec.h"

#include <QElapsedTimer>
#include <QTcpSocket>

namespace cdesk {

// An Ethernet serial server that takes its line settings from the client through Telnet's COM-port
// option: "rfc2217://host:port". Each open and each change of speed sets the server's speed before
// the next byte goes out. A server that refuses the option is driven as a raw "tcp://" one (still
// with the Telnet layer when it spoke Telnet), and takeNotice() says so.
class Rfc2217PortDriver final : public SerialPort {
public:
    Rfc2217PortDriver();

    int open(const QString& target, const QString& settings) override;
    void close() override;
    bool isOpen() const override;
    int setSettings(const QString& settings) override;
    int write(const QByteArray& bytes) override;
    // Includes what the server still has to put on its line beyond a serial port's usual buffer.
    int outputCount() override;
    int inputCount() override;
    QByteArray readAll() override;
    void discardInput() override;
    bool waitForInput(int ms) override;
    QString errorText() const override { return m_errorText; }
    QString takeNotice() override { return std::exchange(m_notice, {}); }

    // Whether the server took the option at the last open.
    bool setsServerSpeed() const { return m_remote; }

private:
    // Reads what the server sent, keeps the data, answers its option talk; false when the
    // connection is gone.
    void pump();
    // Waits, bounded, until the server has answered every command in `commands`.
    bool awaitReplies(QList<quint8> commands, int ms);
    bool sendRaw(const QByteArray& bytes);
    // Sends the speed and waits for its answer; a server that gives none is driven as raw TCP.
    void setServerSpeed(int baud);
    // Lets the bytes still on the server's line at the present speed leave it first.
    void waitForLine();
    qint64 lineBusyMs() const;
    void refused();

    QTcpSocket m_socket;
    TelnetCodec m_codec;
    QByteArray m_input;
    QString m_settings;
    QString m_where; // HOST:PORT, for the messages
    QString m_errorText;
    QString m_notice;
    bool m_remote = false;
    bool m_telnet = true; // false for a server that never answered in Telnet
    int m_baud = 0;
    QElapsedTimer m_clock;
    qint64 m_lineFreeAtUs = 0; // when the bytes written so far will have left the server's line
};

} // namespace cdesk
