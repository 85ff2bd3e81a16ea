/*
 * Drives an operating-system serial port through one QSerialPort. After any failure, the error
 * text and the kind of refusal stay in the two fields below, read through errorText and refusal.
 */
#pragma once

#include "link/portfailure.h"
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
    PortRefusal refusal() const override { return m_refusal; }

private:
    int failureCode(QSerialPort::SerialPortError error);
    PortRefusal explainPermissionError(const QString& target);

    QSerialPort m_port;
    QString m_errorText;
    // Reset to Unknown by each failureCode call; open sets it only when Qt reports a permission
    // error.
    PortRefusal m_refusal = PortRefusal::Unknown;
};

} // namespace cdesk
