#pragma once

#include "link/serialport.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace cdesk {

// Targets a layer above core serves itself, such as the virtual line's "sim:".
struct PortScheme {
    QString prefix;
    std::function<std::unique_ptr<SerialPort>(const QString& target)> make;
};

// The port of the real programs: picks the driver by the target's form at each open.
//   "tcp://host:port" → raw TCP; "rfc2217://host:port" → a serial server that takes its speed
//   from us; a target that begins with one of its schemes' prefixes → that
//   scheme's driver; anything else → an operating-system serial port opened by that path.
class SystemPort final : public SerialPort {
public:
    explicit SystemPort(QList<PortScheme> schemes = {})
        : m_schemes(std::move(schemes)) {}

    int open(const QString& target, const QString& settings) override;
    void close() override;
    bool isOpen() const override;
    int setSettings(const QString& settings) override;
    int write(const QByteArray& bytes) override;
    int outputCount() override;
    int inputCount() override;
    QByteArray readAll() override;
    void discardInput() override;
    bool waitForInput(int ms) override;
    QString errorText() const override;
    PortRefusal refusal() const override;
    // A target's notice is told once while the program runs, not at each of its opens.
    QString takeNotice() override;

private:
    QList<PortScheme> m_schemes;
    std::unique_ptr<SerialPort> m_driver;
    QString m_errorText;
    QString m_target;
    QStringList m_noticesTold;
};

} // namespace cdesk
