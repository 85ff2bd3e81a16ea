#pragma once

#include <QByteArray>

namespace cdesk::device {

// Bytes one box or channel puts on the line in answer to one frame.
struct DeviceReply {
    QByteArray bytes;
    // A two-part answer (a head, then the body the head announces) sends the body a little after
    // the head, so that the host can take the head alone.
    QByteArray body;
    int delayMs = 0;    // from the end of the request to the first byte
    int responder = 0;  // the answering channel address
    quint8 command = 0; // the request's command code
    int subCode = -1;   // the request's byte 4 (block number of a font block)
    int hostWaitMs = 0; // how long the host waits for it
};

// How quickly a box answers, in ms.
struct ReplyTiming {
    int replyMs = 3;
    int fontStartMs = 2000;
    int fontBlockMs = 50;
    int bodyGapMs = 5; // between the head and the body of a two-part answer
};

} // namespace cdesk::device
