/*
 * Stands between the program and a real SerialPort: each call is forwarded to the inner port, and
 * every open, close, settings change, write, non-empty read and discard also prints one line to
 * the stream, timed in milliseconds from construction. Writes and reads carry their hex and, on a
 * second line, what the describer makes of the bytes. Open and close call the describer's
 * portEvent before they reach the inner port. The describer is built once from the factory and
 * lives as long as this object.
 */
#include "records/monitorport.h"

#include "edges/clock.h"
#include "records/recordtext.h"

namespace cdesk {

// m_start is read once here, so every logged time counts from when the monitor was made.
MonitorPort::MonitorPort(SerialPort& inner, Clock& clock, QTextStream& out,
                         const FrameDescriber::Factory& describers)
    : m_inner(inner)
    , m_clock(clock)
    , m_out(out)
    , m_start(clock.nowMs())
    , m_describer(FrameDescriber::make(describers)) {}

void MonitorPort::log(const QString& what, const QByteArray& bytes, const QString& meaning) {
    // The time is right-aligned in seven columns, so 1234 ms prints as "   1234 ms  " and the
    // columns line up until the count passes seven digits.
    m_out << QStringLiteral("%1 ms  %2").arg(m_clock.nowMs() - m_start, 7).arg(what);
    if (!bytes.isEmpty())
        m_out << ' ' << records::hexText(bytes);
    // The meaning goes on a line of its own under the hex, so the hex line stays bytes alone.
    if (!meaning.isEmpty())
        m_out << Qt::endl << QStringLiteral("           = ") << meaning;
    m_out << Qt::endl;
}

int MonitorPort::open(const QString& target, const QString& settings) {
    m_describer->portEvent();
    const int code = m_inner.open(target, settings);
    // Logged after the inner open, so the line can show the code it returned.
    log(QStringLiteral("open %1 %2 → %3").arg(target, settings).arg(code));
    return code;
}

void MonitorPort::close() {
    m_describer->portEvent();
    m_inner.close();
    log(QStringLiteral("close"));
}

int MonitorPort::setSettings(const QString& settings) {
    log(QStringLiteral("settings %1").arg(settings));
    return m_inner.setSettings(settings);
}

int MonitorPort::write(const QByteArray& bytes) {
    const qint64 now = m_clock.nowMs();
    // The describer is given the same clock reading twice, before it describes the bytes.
    m_describer->writeTimes(now, now);
    log(QStringLiteral("%1 %2").arg(records::directionMark(LineRecord::Kind::Sent)).arg(bytes.size(), 4),
        bytes, m_describer->describeSent(bytes));
    // The line is printed before the inner write, so it shows the bytes that were offered whatever
    // the write returns.
    return m_inner.write(bytes);
}

QByteArray MonitorPort::readAll() {
    const QByteArray bytes = m_inner.readAll();
    // Empty reads print nothing, so polling an idle line leaves the monitor quiet.
    if (!bytes.isEmpty())
        log(QStringLiteral("%1 %2")
                .arg(records::directionMark(LineRecord::Kind::Received))
                .arg(bytes.size(), 4),
            bytes, m_describer->describeReceived(bytes));
    return bytes;
}

void MonitorPort::discardInput() {
    // Bytes still waiting are read out first so they appear as "discard N" with their hex; the
    // inner discard then drops whatever came in meanwhile.
    const int waiting = m_inner.inputCount();
    if (waiting > 0) {
        const QByteArray bytes = m_inner.readAll();
        log(QStringLiteral("discard %1").arg(bytes.size()), bytes);
    }
    m_inner.discardInput();
}

} // namespace cdesk
