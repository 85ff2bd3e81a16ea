#pragma once

#include "link/framedescriber.h"
#include "link/serialport.h"

#include <QTextStream>

namespace cdesk {

class Clock;

// Wraps a port and prints every byte written and read, with its time, to a stream: the traffic
// monitor of captionctl --hex. Each write and read is followed by what it means, from a
// describer made by describers.
class MonitorPort final : public SerialPort {
public:
    MonitorPort(SerialPort& inner, Clock& clock, QTextStream& out, const FrameDescriber::Factory& describers);

    int open(const QString& target, const QString& settings) override;
    void close() override;
    bool isOpen() const override { return m_inner.isOpen(); }
    int setSettings(const QString& settings) override;
    int write(const QByteArray& bytes) override;
    int outputCount() override { return m_inner.outputCount(); }
    int inputCount() override { return m_inner.inputCount(); }
    QByteArray readAll() override;
    void discardInput() override;
    bool waitForInput(int ms) override { return m_inner.waitForInput(ms); }
    QString errorText() const override { return m_inner.errorText(); }
    PortRefusal refusal() const override { return m_inner.refusal(); }
    QString takeNotice() override { return m_inner.takeNotice(); }

private:
    void log(const QString& what, const QByteArray& bytes = {}, const QString& meaning = {});

    SerialPort& m_inner;
    Clock& m_clock;
    QTextStream& m_out;
    qint64 m_start = 0;
    std::unique_ptr<FrameDescriber> m_describer;
};

} // namespace cdesk
