#pragma once

#include "link/serialport.h"

#include <functional>
#include <memory>

namespace cdesk {

// The port of the real programs: picks the driver by the target's form at each open.
//   "tcp://host:port" → raw TCP; a registered scheme such as "sim:" → its driver; anything
//   else → an operating-system serial port opened by that path.
class SystemPort final : public SerialPort {
public:
    using Factory = std::function<std::unique_ptr<SerialPort>(const QString& target)>;

    // Lets a layer above core (the virtual line) serve targets that begin with prefix.
    static void registerScheme(const QString& prefix, Factory factory);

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

private:
    std::unique_ptr<SerialPort> m_driver;
    QString m_errorText;
};

} // namespace cdesk
