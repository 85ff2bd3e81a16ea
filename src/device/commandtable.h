#pragma once

#include "device/deviceprotocol.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <span>

namespace cdesk::device {

class CaptionBox;

// Byte positions of the commands whose frames carry fields, named once for the length rule, the
// queue, the handler and the decoder alike.
namespace layout {
namespace display { // 0x13 first second count queue…
constexpr int kFirst = 4, kSecond = 5, kCount = 6, kQueue = 7;
}
namespace video { // 0x14 choice count queue…; the service form is 5A 5B FF 14 choice
constexpr int kChoice = 4, kCount = 5, kQueue = 6, kServiceFormBytes = 5;
}
namespace reboot { // 0x15 05 count queue…
constexpr int kCount = 5, kQueue = 6;
}
namespace captions { // 0x19 on count queue…
constexpr int kOn = 4, kCount = 5, kQueue = 6;
}
namespace scrollparams { // 0x20 count queue… ScrollParameterBlock (scrollblock.h)
constexpr int kCount = 4, kQueue = 5;
}
namespace scrolltext { // 0x22 count mode queue…, then the header font n(2) at 6 + count, then n codes
constexpr int kCount = 4, kMode = 5, kQueue = 6;
constexpr int kHeaderBytes = 3;
constexpr int kAppend = 1;
} // namespace scrolltext
namespace statictext { // 0x23 count font spacing offset position(2) look n(2) boot seconds(2) queue… codes
constexpr int kCount = 4, kFont = 5, kSpacing = 6, kOffset = 7, kPosition = 8, kLook = 10, kLength = 11,
              kBoot = 13, kSeconds = 14, kQueue = 16;
}
namespace autoclose { // 0x24 count seconds(2) kind queue…
constexpr int kCount = 4, kSeconds = 5, kKind = 7, kQueue = 8;
}
namespace bootscroll { // 0x80 00 font b(2) count _ queue…, then a block of b: FE _ n(2) codes
constexpr int kSub = 0x00, kFont = 5, kBlockLength = 6, kCount = 8, kQueue = 10;
constexpr int kBlockLengthAt = 2, kBlockCodes = 4;
} // namespace bootscroll
namespace message { // 0x81 01 cells size slot show count _ queue… cells trailer(5 + 2 × cells)
constexpr int kCells = 5, kSize = 6, kSlot = 7, kShow = 8, kCount = 9, kQueue = 11;
}
namespace image { // 0x88 width height(2) offset position(2) look slot count _ seconds(2) queue… bits
constexpr int kWidth = 4, kHeight = 5, kOffset = 7, kPosition = 8, kLook = 10, kSlot = 11, kCount = 12,
              kSeconds = 14, kQueue = 16;
}
namespace placement { // 0x8B offset position(2) look slot _ count queue…
constexpr int kOffset = 4, kPosition = 5, kLook = 7, kSlot = 8, kCount = 10, kQueue = 11;
}
namespace fontblock { // 0x91 block data(4096)
constexpr int kBlock = 4, kData = 5;
}
} // namespace layout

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

// A frame, or the head of one whose data follows, as the decoder reads it.
struct DecodedFrame {
    const QByteArray& frame;
    int dataAt = 0; // the first byte after the queue, where a queued command's data starts

    int at(int i) const { return frameByte(frame, i); }
    int word(int i) const { return frameWord(frame, i); }
};

// An answer as the decoder reads it, against the request it answers.
struct DecodedAnswer {
    const QByteArray& reply;
    const QByteArray& request;
    bool head = false; // the head of a two-part answer, read on its own
    QString from;      // "← 地址7 ", or "← 设备 " for a broadcast question
};

// How the decoder tells a command in the window's words (commandwords.h). Every row has a name and
// every row that answers has answer words: the table's own test checks both.
struct CommandWords {
    const char* name = nullptr; // "滚动字幕"
    // Said in brackets after the name, "（刷新，大号字）"; nullptr: nothing.
    QString (*mode)(const DecodedFrame& frame) = nullptr;
    // Said after the target; nullptr or empty: the target says it all.
    QString (*details)(const DecodedFrame& frame) = nullptr;
    // What a write continuing the frame whose head this is belongs to; nullptr: the name and "续".
    QString (*continued)(const DecodedFrame& head) = nullptr;
    // The answer, read against its request.
    QString (*answer)(const DecodedAnswer& answer) = nullptr;
};

// One command of the wire: how long its frame is, where its queue is, what it does, what it
// answers and how the decoder tells it. The parser cuts frames with `length`; the box finds the
// channels a frame reaches through `queue`, runs `act` and answers by `answer`; the decoder says
// `words`.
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
    CommandWords words;
};

inline constexpr int kFrameNeedsMore = -1;

// The command of the table that a frame (or the start of one, 4 bytes or more) is. nullptr with
// *needsMore set when byte 4 must come first; nullptr alone when no row has that code and sub-code.
const DeviceCommand* commandOf(const QByteArray& buf, bool* needsMore = nullptr);

// Every row of the table, in the order commandOf tries them.
std::span<const DeviceCommand> commandTable();

} // namespace cdesk::device
