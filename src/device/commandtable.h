#pragma once

#include "device/deviceprotocol.h"

#include <QByteArray>
#include <QList>

namespace cdesk::device {

class CaptionBox;

// Byte i of a frame, 0 beyond its end; a two-byte number, high byte first.
inline int frameByte(const QByteArray& frame, int i) {
    return i >= 0 && i < frame.size() ? static_cast<quint8>(frame.at(i)) : 0;
}
inline int frameWord(const QByteArray& frame, int i) {
    return frameByte(frame, i) * 256 + frameByte(frame, i + 1);
}

// One whole frame as a box hears it, with the box's channels it reaches (indexes 0..3).
struct HeardFrame {
    CaptionBox& box;
    const QByteArray& frame;
    const QList<int>& acting;
    qint64 nowMs = 0;

    int at(int i) const { return frameByte(frame, i); }
    int word(int i) const { return frameWord(frame, i); }
};

// Who sends an answer back.
enum class Answerer {
    Nobody,
    NamedChannel, // once a box, by the channel byte 4 names, when the frame reaches it
    Box,          // once a box, by the first channel reached
    EachChannel,  // every channel reached
};

// Which of the box's answer delays applies.
enum class AnswerDelay { Reply, FontStart, FontBlock };

// Where a command keeps its queue count and its queue; countAt -1: the command has no queue.
struct QueuePlace {
    int countAt = -1;
    int queueAt = -1;
};

// Who answers a command, with what, and when.
struct AnswerRule {
    Answerer who = Answerer::Nobody;
    // The answer of the box's channel (index) to the frame; empty: no answer.
    QByteArray (*bytes)(const CaptionBox& box, int channel, const QByteArray& frame) = nullptr;
    AnswerDelay delay = AnswerDelay::Reply;
    int hostWaitMs = 0; // how long the host waits for it
    int headBytes = 0;  // > 0: a two-part answer, this many head bytes first, then the body
};

// One command of the wire: how long its frame is, where its queue is, what it does and what it
// answers. The parser cuts frames with `length`; the box finds the channels a frame reaches
// through `queue`, runs `act` and answers by `answer`.
struct DeviceCommand {
    quint8 code = 0;
    int subCode = -1; // byte 4 that tells this command from others with the same code; -1 any
    const char* name = "";
    // The full length of a frame that starts buf (5A 5B addr code …), or kFrameNeedsMore when the
    // bytes so far cannot tell. serviceFormDue: a waiting five-byte frame has had no sixth byte in
    // time (only 0x14 cares).
    int (*length)(const QByteArray& buf, bool serviceFormDue) = nullptr;
    QueuePlace queue;
    void (*act)(const HeardFrame& heard) = nullptr; // nullptr: a pure question
    AnswerRule answer;
};

inline constexpr int kFrameNeedsMore = -1;

// The command of the table that a frame (or the start of one, 4 bytes or more) is. nullptr with
// *needsMore set when byte 4 must come first; nullptr alone when no row has that code and sub-code.
const DeviceCommand* commandOf(const QByteArray& buf, bool* needsMore = nullptr);

} // namespace cdesk::device
