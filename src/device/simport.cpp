/*
 * Simulates a serial port over an in-process caption line, timing each write by the line's byte
 * time and delivering the line's answers when they fall due. SimLines keeps one CaptionLine per
 * trimmed setup text, so a line's state outlives any one port. write queues chunks in flight. pump
 * hands chunks whose end time has passed to the line, files the replies the line returns in time
 * order, and moves due replies sent at the port's baud into the input buffer. Every read-side call
 * pumps first, and waitForInput sleeps the clock straight to the next due event.
 */
#include "device/simport.h"

#include "link/portfailure.h"

#include <algorithm>
#include <cmath>

namespace cdesk::device {

namespace {

const QString kScheme = QStringLiteral("sim:");

// Strips surrounding blanks and one leading "sim:", so "sim:" and an empty text name the same
// line; blanks left after the prefix are trimmed as well.
QString setupTextOf(const QString& target) {
    QString setup = target.trimmed();
    if (setup.startsWith(kScheme))
        setup = setup.mid(kScheme.size());
    return setup.trimmed();
}

} // namespace

std::shared_ptr<CaptionLine> SimLines::line(const QString& setup) {
    const QString key = setupTextOf(setup);
    // A key seen before returns its existing line without parsing again; a key that fails to parse
    // stores nothing and yields null.
    auto it = m_lines.find(key);
    if (it != m_lines.end())
        return it.value();
    LineOptions options;
    if (!LineOptions::parse(key, options))
        return nullptr;
    auto line = std::make_shared<CaptionLine>(options);
    m_lines.insert(key, line);
    return line;
}

int SimPort::open(const QString& target, const QString& settings) {
    if (m_open)
        return PortFailure::kAlreadyOpen;
    QString why;
    LineOptions probe;
    // Parsed here only to report why a setup is refused; the line itself comes from SimLines,
    // which parses the same key again when it is new.
    if (!LineOptions::parse(setupTextOf(target), probe, &why)) {
        m_errorText = QStringLiteral("虚拟线路参数有误：") + why;
        return PortFailure::kNoSuchPort;
    }
    m_line = m_lines->line(target);
    m_baud = baudFromSettings(settings);
    m_open = true;
    // The wire counts as free from the moment of opening, so the first write is never queued
    // behind an earlier session.
    m_wireFreeMs = static_cast<double>(m_clock.nowMs());
    return PortFailure::kNone;
}

void SimPort::close() {
    if (!m_open)
        return;
    // What was handed to the port still reaches the line; answers to a closed port are lost.
    while (!m_inFlight.empty()) {
        const InFlight chunk = m_inFlight.front();
        m_inFlight.pop_front();
        m_line->receive(chunk.bytes, static_cast<qint64>(std::ceil(chunk.endMs)), chunk.baud);
    }
    // The close comes at least 100 ms after the last write, so a frame that ends by silence (the
    // five-byte video-source form) is complete by now.
    m_line->tick(m_clock.nowMs());
    m_replies.clear();
    m_input.clear();
    m_open = false;
}

int SimPort::setSettings(const QString& settings) {
    m_baud = baudFromSettings(settings);
    return PortFailure::kNone;
}

int SimPort::write(const QByteArray& bytes) {
    if (!m_open)
        return PortFailure::kNotOpen;
    pump();
    const double now = static_cast<double>(m_clock.nowMs());
    InFlight chunk;
    chunk.bytes = bytes;
    chunk.baud = m_baud;
    chunk.endMs = now;
    if (m_line->wireTime()) {
        // Chunks queue behind each other on the wire: with a byte time of 1 ms, the wire busy
        // until 50 and now at 40, a 10-byte chunk ends at 60. Without wire time a chunk ends now,
        // and the pump below delivers it at once.
        const double start = std::max(now, m_wireFreeMs);
        chunk.endMs = start + CaptionLine::byteTimeMs(m_baud) * static_cast<double>(bytes.size());
        m_wireFreeMs = chunk.endMs;
    }
    m_inFlight.push_back(chunk);
    pump();
    return PortFailure::kNone;
}

void SimPort::pump() {
    if (!m_open)
        return;
    const qint64 now = m_clock.nowMs();
    auto schedule = [this](const QList<LineReply>& replies) {
        for (const LineReply& reply : replies) {
            // upper_bound places a reply after those with an equal time, so replies due together
            // keep their arrival order.
            auto pos = std::upper_bound(m_replies.begin(), m_replies.end(), reply.atMs,
                                        [](qint64 t, const LineReply& r) { return t < r.atMs; });
            m_replies.insert(pos, reply);
        }
    };
    while (!m_inFlight.empty() && m_inFlight.front().endMs <= static_cast<double>(now)) {
        const InFlight chunk = m_inFlight.front();
        m_inFlight.pop_front();
        // End times are rounded up, so the line never sees a chunk before its last byte has fully
        // crossed.
        schedule(m_line->receive(chunk.bytes, static_cast<qint64>(std::ceil(chunk.endMs)), chunk.baud));
    }
    // The line ticks only when nothing is in flight, so a frame that ends by silence is not closed
    // while its bytes are still travelling.
    if (m_inFlight.empty())
        schedule(m_line->tick(now));
    while (!m_replies.empty() && m_replies.front().atMs <= now) {
        // An answer sent at another speed than the port's is not heard.
        if (m_replies.front().baud == m_baud)
            m_input += m_replies.front().bytes;
        m_replies.pop_front();
    }
}

qint64 SimPort::nextEventMs() const {
    qint64 next = -1;
    if (!m_inFlight.empty())
        next = static_cast<qint64>(std::ceil(m_inFlight.front().endMs));
    if (!m_replies.empty() && (next < 0 || m_replies.front().atMs < next))
        next = m_replies.front().atMs;
    return next;
}

int SimPort::outputCount() {
    pump();
    if (m_inFlight.empty())
        return 0;
    // Bytes not yet on the far side of the wire.
    const double now = static_cast<double>(m_clock.nowMs());
    const double byteMs = CaptionLine::byteTimeMs(m_baud);
    int pending = 0;
    for (const InFlight& chunk : m_inFlight)
        pending += std::min(static_cast<int>(chunk.bytes.size()),
                            static_cast<int>(std::ceil((chunk.endMs - now) / byteMs)));
    return pending;
}

int SimPort::inputCount() {
    pump();
    return static_cast<int>(m_input.size());
}

QByteArray SimPort::readAll() {
    pump();
    // Hands over the whole buffer and leaves it empty.
    return std::exchange(m_input, {});
}

void SimPort::discardInput() {
    pump();
    m_input.clear();
}

bool SimPort::waitForInput(int ms) {
    pump();
    // A negative wait counts as zero, which gives one pump and one check.
    const qint64 deadline = m_clock.nowMs() + std::max(0, ms);
    const qsizetype before = m_input.size();
    for (;;) {
        const qint64 now = m_clock.nowMs();
        const qint64 next = nextEventMs();
        // Sleeps to the earlier of the next event and the deadline, or straight to the deadline
        // when nothing is pending; any growth of the input since the call began counts as success.
        const qint64 until = next >= 0 ? std::min(next, deadline) : deadline;
        if (until > now)
            m_clock.sleepMs(until - now);
        pump();
        if (m_input.size() > before)
            return true;
        if (m_clock.nowMs() >= deadline || !m_open)
            return false;
    }
}

} // namespace cdesk::device
