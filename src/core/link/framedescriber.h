#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace cdesk {

// "未知帧 5A 5B …": bytes nothing could place.
QString unknownFrameText(const QByteArray& bytes);

// Explains the bytes of the line in the window's words: each write the host sends and each answer
// it reads. It keeps what it has seen, so an answer is read against the request it answers and a
// write that continues a frame (a data block, a queue) is told as such. Core knows no layouts:
// a layer above it hands a factory to the station; without one every write is an unknown frame.
class FrameDescriber {
public:
    virtual ~FrameDescriber() = default;
    virtual QString describeSent(const QByteArray& bytes) = 0;
    virtual QString describeReceived(const QByteArray& bytes) = 0;
    // The addresses the last whole frame sent is meant for: its address, or the members of its
    // queue; 255 alone for a broadcast to every device. Empty before any frame.
    virtual QList<int> addressesReached() const { return {}; }
    // The next write leaves from startMs to endMs (the link clock): a frame left unfinished
    // longer than the devices wait for its rest is forgotten, as they forget it.
    virtual void writeTimes(qint64 /*startMs*/, qint64 /*endMs*/) {}
    // A port event (opened, failed, a time-out): no operation continues a frame across one.
    virtual void portEvent() {}
    // A captured stream cut into frames, one text each, with the bytes between them told apart;
    // without layouts, the whole stream as one unknown frame. Keeps nothing.
    virtual QStringList describeStream(const QByteArray& bytes) const { return {unknownFrameText(bytes)}; }

    using Factory = std::function<std::unique_ptr<FrameDescriber>()>;
    // A describer from factory, or without one the fallback that shows "未知帧" and the hex.
    static std::unique_ptr<FrameDescriber> make(const Factory& factory);
};

} // namespace cdesk
