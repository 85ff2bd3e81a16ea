#pragma once

#include "device/captionline.h"
#include "edges/clock.h"
#include "link/serialport.h"

#include <QString>
#include <deque>
#include <memory>

namespace cdesk::device {

// The port "sim:" (or "sim:devices=0,1;speed=115200;…"): the virtual line inside the process.
// Bytes reach the boxes when the clock says they have crossed the wire, and their answers come
// back after the boxes' delays; with a VirtualClock, waitForInput moves the clock to the moment
// an answer is due, so operations run in virtual time through it.
class SimPort final : public SerialPort {
public:
    explicit SimPort(Clock& clock)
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

    std::shared_ptr<CaptionLine> line() const { return m_line; }

private:
    struct InFlight {
        double endMs = 0; // when its last byte has crossed the wire
        QByteArray bytes;
        int baud = 0;
    };
    void pump();
    qint64 nextEventMs() const;

    Clock& m_clock;
    bool m_open = false;
    int m_baud = 0;
    QString m_errorText;
    std::shared_ptr<CaptionLine> m_line;
    std::deque<InFlight> m_inFlight;
    double m_wireFreeMs = 0;
    std::deque<LineReply> m_replies; // ordered by time
    QByteArray m_input;
};

// The line a "sim:" setup stands for (with or without the "sim:" prefix). One line per distinct
// setup lives for the whole process, so its state survives the port's open and close. Null for a
// setup that does not parse.
std::shared_ptr<CaptionLine> simLine(const QString& setup = {});
// Forgets every line (tests start afresh).
void resetSimLines();
// Lets SystemPort open "sim:" targets on this clock.
void registerSimPort(Clock& clock);

} // namespace cdesk::device
