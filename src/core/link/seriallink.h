#pragma once

#include "edges/sendoutcome.h"
#include "link/linetap.h"
#include "link/portfailure.h"
#include "link/stoprequest.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <optional>
#include <utility>

namespace cdesk {

class Clock;
class Operator;
class PortChoice;
class SerialPort;
class SerialLink;

// The start of one device operation: held from its start to its end, or why it did not start.
// While it is held, other device operations are refused silently (the drain waits let clicks
// through). Its end closes a port that an early exit left open.
class OperationScope {
public:
    OperationScope(OperationScope&& other) noexcept
        : m_link(std::exchange(other.m_link, nullptr))
        , m_refusal(other.m_refusal) {}
    OperationScope& operator=(OperationScope&&) = delete;
    ~OperationScope();

    // True when the operation may go on.
    explicit operator bool() const { return m_link != nullptr; }
    // Why it may not: Cancelled while another operation runs, PortClosed when the port list
    // stands at "关闭" (after its message).
    SendOutcome refusal() const { return m_refusal; }

private:
    friend class SerialLink;
    OperationScope(SerialLink* link, SendOutcome refusal)
        : m_link(link)
        , m_refusal(refusal) {}

    SerialLink* m_link = nullptr;
    SendOutcome m_refusal = SendOutcome::Sent;
};

// The transport every device operation goes through: open and close with their pauses, paced
// writes, the drain with its time-out, replies, the status box, and the busy and "关闭" guards.
// Which port and speed it uses is the PortChoice's business.
class SerialLink {
public:
    SerialLink(SerialPort& port, Clock& clock, Operator& op, PortChoice& choice);

    Clock& clock() { return m_clock; }
    Operator& op() { return m_operator; }
    PortChoice& choice() { return m_choice; }
    // Every send, answer, time-out and port failure, told to the monitor, the log and the
    // expected display.
    LineTap& tap() { return m_tap; }

    bool openPort();
    // Opens the chosen port at the given settings instead of the chosen speed's, with the same
    // pause and the same "打开串口 …" record; the choice is left as it is.
    bool openPortAt(const QString& settings);
    // Waits until every byte handed to the port has left it (bounded like waitOutputDrained),
    // then closes with its pauses. False when the bytes did not leave in time: the operator has
    // been told, and the operation must not report success.
    bool closePort();
    int tryOpenPort();
    bool isOpen() const;
    // Whether the chosen port opens at the chosen speed: opened and closed again at once, with
    // no pause and no record, as nothing reaches the line. The failure code, its message the
    // caller's (lastPortError() says what the driver knew).
    int testOpen();
    QString lastPortError() const;
    PortRefusal lastPortRefusal() const;
    // Closes without waiting: the reply is in and nothing is left to send.
    void closeAtOnce();
    // Drops whatever the port has received and not yet read.
    void discardInput();
    // The port takes the chosen speed's settings now; an open port changes its speed at once.
    void applyChosenSettings();
    // The operator's message for a port failure code. A missing port that was chosen from the
    // list puts the choice back to "关闭".
    void showPortError(int code, const QString& fallback = {});

    // Paced writes. A first stop request met here lets the frame finish, told once with the time
    // it still needs; a second ends it at once: the port closes, the operator is warned, false.
    bool sendBytes(const QByteArray& bytes);
    // The drain answers a stop request as sendBytes does while a frame is on its way.
    bool waitOutputDrained();
    // A reply of one part, read as ReplyReader::takeLast reads it: n bytes, or nullopt after
    // timeoutMs of silence or when more than n bytes came.
    std::optional<QByteArray> readReplyBytes(int n, qint64 timeoutMs);
    // How long the line must stay quiet after the last byte a reply expects before the reply counts
    // as whole (ms): 20 ms and four bytes' line time.
    qint64 replySettleMs() const;

    void showStatus(const QString& text);
    void flashStatus(const QString& text, qint64 ms);
    void hideStatus();
    // "操作完成" for ms, once every byte sent has left the port; false (and no flash) when they
    // did not leave in time or a stop was asked for.
    bool flashDone(qint64 ms);

    // The operator's stop request (Ctrl-C in captionctl, Esc in the window). Operations look at
    // it where the devices are between frames and end there; within a frame the link answers it.
    StopRequest& stopRequest() { return m_stop; }
    bool stopRequested() const { return m_stop.requested(); }
    // The next sends, bytes in all, are one frame: a command with its data blocks. A stop waits
    // for its end, and a drain that times out names how many of its bytes left. Without it each
    // send is a frame of its own.
    void beginFrame(qint64 bytes);

    // Starts a device operation: nothing (and no message) while another one runs; the message
    // "串口关闭，先选择串口" when it needs the port and the port list stands at "关闭". An operation
    // opens with
    //     const auto scope = ctx.link.beginOperation();
    //     if (!scope)
    //         return scope.refusal();
    OperationScope beginOperation(bool needsPort = true);
    bool busy() const { return m_busy; }
    // The "关闭" refusal, for the few steps that check the choice outside an operation.
    void refuseClosedPort();

private:
    friend class OperationScope;
    friend class ReplyReader; // reads and waits on the port for the link
    SerialPort& port() { return m_port; }
    void endOperation();
    int openChosenPort();
    int openChosenPortAt(const QString& settings);
    qint64 lineTimeMs(qint64 bytes) const;
    void showProgress();
    void endProgress();
    // A stop request met within a frame: false once the frame has been cut off.
    bool frameMayGoOn();
    void abortFrame();
    void endFrame();

    SerialPort& m_port;
    Clock& m_clock;
    Operator& m_operator;
    PortChoice& m_choice;
    LineTap m_tap;

    bool m_busy = false;
    bool m_outputStalled = false; // a drain of the open port has timed out
    qint64 m_progressTotal = 0;   // bytes of a send long enough to show its progress
    qint64 m_progressSent = 0;    // of those, handed to the port so far
    int m_progressShown = -1;     // the percentage last shown
    StopRequest m_stop;
    qint64 m_frameTotal = 0;      // bytes of the frame on its way
    qint64 m_frameLeft = 0;       // of those, not yet handed to the port
    bool m_frameDeclared = false; // by beginFrame
    bool m_stopTold = false;      // the finishing-frame notice has been shown
};

// Bytes as two upper-case hex digits each, no separator ("05AB10").
QString toReplyText(const QByteArray& bytes);

} // namespace cdesk
