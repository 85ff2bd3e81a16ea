#pragma once

#include "link/portfailure.h"

#include <QByteArray>
#include <QString>

namespace cdesk {

// The one port service every operation talks through. A driver reports failures as port failure
// codes (see portfailure.h): 0 means success.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // target: a device path, "tcp://host:port", "rfc2217://host:port" or "sim:…"; settings: e.g.
    // "115200,N,8,1".
    virtual int open(const QString& target, const QString& settings) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Changes the settings of an open port, or those the next open uses.
    virtual int setSettings(const QString& settings) = 0;

    // Hands bytes to the port; returns a failure code (8018 when the port is not open).
    virtual int write(const QByteArray& bytes) = 0;
    // Bytes handed to the port that have not left it yet.
    virtual int outputCount() = 0;
    // Bytes received and waiting to be read.
    virtual int inputCount() = 0;
    // Takes every waiting byte.
    virtual QByteArray readAll() = 0;
    virtual void discardInput() = 0;
    // Returns when a byte arrives (true) or after ms milliseconds (false). Never spins.
    virtual bool waitForInput(int ms) = 0;
    // The text of the last failure that has no code of its own.
    virtual QString errorText() const { return {}; }
    // Why the last open failed with the "in use" code, where the driver can tell.
    virtual PortRefusal refusal() const { return PortRefusal::Unknown; }
    // What the operator should hear about a port that opened but works otherwise than asked (a
    // serial server that does not take the speed from us); empty when nothing. Taken once.
    virtual QString takeNotice() { return {}; }
};

// Baud rate from a settings string "9600,N,8,1"; 0 when it has none.
int baudFromSettings(const QString& settings);

} // namespace cdesk
