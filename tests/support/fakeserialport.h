#pragma once

#include "edges/clock.h"
#include "link/serialport.h"
#include "support/qtprinters.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

namespace cdesk::test {

// A port that records every write with its virtual time and plays scripted replies when the
// virtual clock reaches them.
class FakeSerialPort final : public SerialPort {
public:
    struct Write {
        qint64 atMs;
        QByteArray bytes;
    };
    struct Event {
        enum Kind { Open, Close, Write } kind;
        qint64 atMs;
        QByteArray bytes;
    };

    explicit FakeSerialPort(VirtualClock& clock)
        : m_clock(clock) {}

    int open(const QString& target, const QString& settings) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    int setSettings(const QString& settings) override;
    int write(const QByteArray& bytes) override;
    int outputCount() override;
    int inputCount() override;
    QByteArray readAll() override;
    void discardInput() override;
    bool waitForInput(int ms) override;
    QString errorText() const override { return m_errorText; }
    PortRefusal refusal() const override { return m_refusal; }

    // Scripting.
    void failNextOpen(int code, const QString& text = {}, PortRefusal refusal = PortRefusal::Unknown);
    void replyAt(qint64 atMs, const QByteArray& bytes);
    // After each write: return replies (delay from the write, bytes) for the test to queue.
    void onWrite(std::function<void(const QByteArray&, FakeSerialPort&)> handler) {
        m_onWrite = std::move(handler);
    }
    void setStuckOutput(int bytes) { m_stuckOutput = bytes; }
    // Written bytes leave the port at this line speed (ten bits a byte) instead of at once.
    void drainAtBaud(int baud) { m_drainBaud = baud; }
    void failNextWrite(int code) { m_nextWriteFailure = code; }

    // What happened.
    const QList<Write>& writes() const { return m_writes; }
    const QList<Event>& events() const { return m_events; }
    QByteArray written() const;
    // The bytes of each write, in order.
    QList<QByteArray> writtenBlocks() const;
    QString lastTarget() const { return m_lastTarget; }
    // The settings string of the last successful open.
    QString openSettings() const { return m_openSettings; }
    int openCount() const { return m_openCount; }
    int discardedBytes() const { return m_discarded; }
    void clearRecord();

    VirtualClock& clock() { return m_clock; }

private:
    void deliverDue();

    VirtualClock& m_clock;
    bool m_open = false;
    int m_nextOpenFailure = 0;
    QString m_errorText;
    PortRefusal m_refusal = PortRefusal::Unknown;
    QString m_lastTarget;
    QString m_openSettings;
    int m_openCount = 0;
    int m_stuckOutput = 0;
    int m_drainBaud = 0;
    int m_nextWriteFailure = 0;
    qint64 m_leftBits = 0; // bits of written bytes still in the port, at m_leftAtMs
    qint64 m_leftAtMs = 0;
    int m_discarded = 0;
    QByteArray m_input;
    QList<QPair<qint64, QByteArray>> m_scheduled;
    QList<Write> m_writes;
    QList<Event> m_events;
    std::function<void(const QByteArray&, FakeSerialPort&)> m_onWrite;
};

// "5A 5B FF" → bytes; spaces and line breaks are ignored.
QByteArray hex(const char* text);

} // namespace cdesk::test
