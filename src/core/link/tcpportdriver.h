#pragma once

#include "link/serialport.h"

#include <QTcpSocket>

namespace cdesk {

// An Ethernet serial server in raw TCP mode: "tcp://host:port". The line speed is set on the
// server itself, so the settings string only travels along.
class TcpPortDriver final : public SerialPort {
public:
    int open(const QString& target, const QString& settings) override;
    void close() override;
    bool isOpen() const override;
    int setSettings(const QString&) override { return 0; }
    int write(const QByteArray& bytes) override;
    int outputCount() override;
    int inputCount() override;
    QByteArray readAll() override;
    void discardInput() override;
    bool waitForInput(int ms) override;
    QString errorText() const override { return m_errorText; }

private:
    QTcpSocket m_socket;
    QString m_errorText;
};

} // namespace cdesk
