#pragma once

#include "link/framedescriber.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

namespace cdesk {

class Clock;

// One thing that happened on the line, told once to every listener.
struct LineRecord {
    enum class Kind {
        Sent,     // bytes handed to the port (one whole send, however it was chunked)
        Received, // an answer read
        Event,    // no bytes: a time-out ("Err"), a port failure, the port opened
    };
    Kind kind = Kind::Sent;
    qint64 wallMs = 0;  // ms since 1970 UTC
    qint64 clockMs = 0; // the link clock, for the expected display's timers
    qint64 startMs = 0; // a send: the link clock when its first write went out; else clockMs
    QString port;       // the port's name as the window shows it
    QString text;       // what the bytes mean, or the event's words
    QByteArray bytes;
    // The addresses the frame is meant for (an answer or a time-out: those of the request it
    // belongs to); 255 alone for all devices; empty when nothing could be placed.
    QList<int> addresses;
};

class LineListener {
public:
    virtual ~LineListener() = default;
    virtual void lineRecord(const LineRecord& record) = 0;
};

// Where the link tells what passes on the line. It explains the bytes only while someone
// listens, so a run with no monitor and no log pays nothing.
class LineTap {
public:
    explicit LineTap(Clock& clock);
    ~LineTap();

    void addListener(LineListener* listener);
    void removeListener(LineListener* listener);
    bool listened() const { return !m_listeners.isEmpty(); }
    // How the bytes are explained; made once someone listens. Without a factory every write is an
    // unknown frame.
    void setDescriberFactory(FrameDescriber::Factory factory) { m_describerFactory = std::move(factory); }
    const FrameDescriber::Factory& describerFactory() const { return m_describerFactory; }

    // startedMs: the link clock when the send's first write went out.
    void sent(const QString& port, const QByteArray& bytes, qint64 startedMs);
    void received(const QString& port, const QByteArray& bytes);
    // An event that belongs to the last request (a time-out) or to none (a port failure).
    void event(const QString& port, const QString& text, bool ofLastRequest = false);

private:
    void describe(LineRecord::Kind kind, const QString& port, const QByteArray& bytes, qint64 startedMs = -1);
    void tell(LineRecord record);

    Clock& m_clock;
    FrameDescriber::Factory m_describerFactory;
    std::unique_ptr<FrameDescriber> m_describer;
    QList<LineListener*> m_listeners;
    QList<int> m_lastAddresses;
};

} // namespace cdesk
