#pragma once

#include "link/serialport.h"

#include <QSerialPort>

namespace cdesk {

// An operating-system serial port (or pseudo-terminal), opened by its full path.
class QtSerialPortDriver final : public SerialPort {
public:
    QtSerialPortDriver();

    int open(const QString& target, const QString& settings) override;
    void close() override;
    bool isOpen() const override { return m_port.isOpen(); }
    int setSettings(const QString& settings) override;
    int write(const QByteArray& bytes) override;
    int outputCount() override;
    int inputCount() override;
    QByteArray readAll() override;
    void discardInput() override;
    bool waitForInput(int ms) override;
    QString errorText() const override { return m_errorText; }

private:
    int failureCode(QSerialPort::SerialPortError error);

    QSerialPort m_port;
    QString m_errorText;
};

} // namespace cdesk
