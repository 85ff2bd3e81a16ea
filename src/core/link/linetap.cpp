/*
 * Passes each write, answer and port event on the line to its listeners as a LineRecord, with text
 * from a FrameDescriber and timestamps from the clock. sent and received go through describe. That
 * method feeds the describer in order, so it can relate an answer to the last frame sent. The
 * addresses of the last sent frame are kept and attached to later answers and to events that
 * belong to that request.
 */
#include "link/linetap.h"

#include "edges/clock.h"

namespace cdesk {

LineTap::LineTap(Clock& clock)
    : m_clock(clock) {}

LineTap::~LineTap() = default;

void LineTap::addListener(LineListener* listener) {
    // A null listener, or one already added, is ignored, so each listener is told once.
    if (listener && !m_listeners.contains(listener))
        m_listeners.append(listener);
}

void LineTap::removeListener(LineListener* listener) {
    m_listeners.removeAll(listener);
}

void LineTap::sent(const QString& port, const QByteArray& bytes, qint64 startedMs) {
    describe(LineRecord::Kind::Sent, port, bytes, startedMs);
}

void LineTap::received(const QString& port, const QByteArray& bytes) {
    describe(LineRecord::Kind::Received, port, bytes);
}

void LineTap::describe(LineRecord::Kind kind, const QString& port, const QByteArray& bytes,
                       qint64 startedMs) {
    // While listened() is false, or when there are no bytes, the describer is neither created nor
    // fed.
    if (!listened() || bytes.isEmpty())
        return;
    if (!m_describer)
        m_describer = FrameDescriber::make(m_describerFactory);
    LineRecord record;
    record.kind = kind;
    record.port = port;
    record.bytes = bytes;
    record.startMs = startedMs;
    if (kind == LineRecord::Kind::Sent) {
        const qint64 endMs = m_clock.nowMs();
        // A negative start time means it is unknown, so the write counts as starting and ending
        // now.
        m_describer->writeTimes(startedMs < 0 ? endMs : startedMs, endMs);
        record.text = m_describer->describeSent(bytes);
        // Only a sent frame updates the kept addresses; answers reuse those of the request before
        // them.
        m_lastAddresses = m_describer->addressesReached();
    } else {
        record.text = m_describer->describeReceived(bytes);
    }
    record.addresses = m_lastAddresses;
    tell(std::move(record));
}

void LineTap::event(const QString& port, const QString& text, bool ofLastRequest) {
    if (!listened())
        return;
    // A port event resets the describer's frame continuation, but only once a describer exists.
    if (m_describer)
        m_describer->portEvent();
    LineRecord record;
    record.kind = LineRecord::Kind::Event;
    record.port = port;
    record.text = text;
    if (ofLastRequest)
        record.addresses = m_lastAddresses;
    tell(std::move(record));
}

void LineTap::tell(LineRecord record) {
    record.wallMs = m_clock.wallMs();
    record.clockMs = m_clock.nowMs();
    if (record.kind != LineRecord::Kind::Sent || record.startMs < 0)
        record.startMs = record.clockMs;
    // A listener may leave while it is told (a closing window).
    const QList<LineListener*> listeners = m_listeners;
    for (LineListener* listener : listeners) {
        if (m_listeners.contains(listener))
            listener->lineRecord(record);
    }
}

} // namespace cdesk
