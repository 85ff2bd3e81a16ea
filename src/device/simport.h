#pragma once

#include "device/captionline.h"
#include "edges/clock.h"
#include "link/serialport.h"

#include <QHash>
#include <QString>
#include <deque>
#include <memory>

namespace cdesk::device {

// The virtual lines of one station: one line per distinct setup (with or without the "sim:"
// prefix), kept while the station lives so that a line's state survives the port's open and
// close. Lines of two stations never meet.
class SimLines {
public:
    // The line of a setup; null for a setup that does not parse.
    std::shared_ptr<CaptionLine> line(const QString& setup = {});

private:
    QHash<QString, std::shared_ptr<CaptionLine>> m_lines;
};

// The port "sim:" (or "sim:devices=0,1;speed=115200;…"): the virtual line inside the process.
// Bytes reach the boxes when the clock says they have crossed the wire, and their answers come
// back after the boxes' delays; with a VirtualClock, waitForInput moves the clock to the moment
// an answer is due, so operations run in virtual time through it.
class SimPort final : public SerialPort {
public:
    SimPort(Clock& clock, std::shared_ptr<SimLines> lines)
        : m_clock(clock)
        , m_lines(std::move(lines)) {}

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
    std::shared_ptr<SimLines> m_lines;
    bool m_open = false;
    int m_baud = 0;
    QString m_errorText;
    std::shared_ptr<CaptionLine> m_line;
    std::deque<InFlight> m_inFlight;
    double m_wireFreeMs = 0;
    std::deque<LineReply> m_replies; // ordered by time
    QByteArray m_input;
};

} // namespace cdesk::device
