#include "link/seriallink.h"

#include "edges/clock.h"
#include "edges/operator.h"
#include "link/linkprotocol.h"
#include "link/portchoice.h"
#include "link/portfailure.h"
#include "link/replyreader.h"
#include "link/serialport.h"

namespace cdesk {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kSending = QStringLiteral("正在发送 …");

constexpr qint64 kOpenSettleMs = 5;   // after opening, before the first write
constexpr qint64 kCloseDelayMs = 100; // lets the last bytes leave the line before closing
constexpr qint64 kAfterCloseMs = 5;
constexpr qint64 kDrainPollMs = 1;
constexpr qint64 kFlashSliceMs = 20;         // the flash wait lets painting through in slices this long
constexpr qint64 kProgressFromLineMs = 1000; // sends needing more line time than this show progress
// The quiet that ends a reply: an adapter's latency (a USB bridge hands bytes over every 16 ms)
// plus a few bytes' line time, so a second device's answer is not missed.
constexpr qint64 kReplySettleMs = 20;
constexpr qint64 kReplySettleBytes = 4;

} // namespace

OperationScope::~OperationScope() {
    if (m_link)
        m_link->endOperation();
}

SerialLink::SerialLink(SerialPort& port, Clock& clock, Operator& op, PortChoice& choice)
    : m_port(port)
    , m_clock(clock)
    , m_operator(op)
    , m_choice(choice)
    , m_tap(clock) {}

void SerialLink::refuseClosedPort() {
    m_operator.message(QStringLiteral("串口关闭，先选择串口"), QStringLiteral("错误"), Operator::Icon::Error);
}

bool SerialLink::openPort() {
    if (m_port.isOpen())
        return true;
    if (m_choice.isClosed()) {
        refuseClosedPort();
        return false;
    }
    const int code = openChosenPort();
    if (code != PortFailure::kNone) {
        showPortError(code, m_port.errorText());
        return m_port.isOpen();
    }
    m_clock.sleepMs(kOpenSettleMs);
    return true;
}

bool SerialLink::closePort() {
    // Closing throws away whatever the port still holds, so the bytes must have left first. A
    // port whose drain has already timed out has been reported once and is not waited on again.
    const bool drained = !m_outputStalled && (!m_port.isOpen() || waitOutputDrained());
    m_clock.sleepMs(kCloseDelayMs);
    m_port.close();
    m_clock.sleepMs(kAfterCloseMs);
    m_outputStalled = false;
    endFrame();
    return drained;
}

int SerialLink::tryOpenPort() {
    if (m_port.isOpen())
        return PortFailure::kNone;
    if (m_choice.isClosed()) {
        refuseClosedPort();
        return PortFailure::kNotOpen;
    }
    const int code = openChosenPort();
    if (code != PortFailure::kNone)
        showPortError(code, m_port.errorText());
    return code;
}

bool SerialLink::isOpen() const {
    return m_port.isOpen();
}

int SerialLink::testOpen() {
    const int code = m_port.open(m_choice.portTarget(), m_choice.settings());
    if (m_port.isOpen())
        m_port.close();
    return code;
}

QString SerialLink::lastPortError() const {
    return m_port.errorText();
}

PortRefusal SerialLink::lastPortRefusal() const {
    return m_port.refusal();
}

void SerialLink::closeAtOnce() {
    m_port.close();
}

void SerialLink::discardInput() {
    m_port.discardInput();
}

void SerialLink::applyChosenSettings() {
    m_port.setSettings(m_choice.settings());
}

int SerialLink::openChosenPort() {
    return openChosenPortAt(m_choice.settings());
}

int SerialLink::openChosenPortAt(const QString& settings) {
    const int code = m_port.open(m_choice.portTarget(), settings);
    if (code != PortFailure::kNone)
        return code;
    m_tap.event(m_choice.portName(), QStringLiteral("打开串口 %1").arg(settings));
    // The port works, but otherwise than asked: the operator hears it, the line goes on.
    if (const QString notice = m_port.takeNotice(); !notice.isEmpty()) {
        m_tap.event(m_choice.portName(), notice);
        m_operator.message(notice, QStringLiteral("警告！"), Operator::Icon::Warning);
    }
    return code;
}

bool SerialLink::openPortAt(const QString& settings) {
    if (m_port.isOpen())
        return true;
    if (m_choice.isClosed()) {
        refuseClosedPort();
        return false;
    }
    const int code = openChosenPortAt(settings);
    if (code != PortFailure::kNone) {
        showPortError(code, m_port.errorText());
        return false;
    }
    m_clock.sleepMs(kOpenSettleMs);
    return true;
}

void SerialLink::showPortError(int code, const QString& fallback) {
    if (code == PortFailure::kNone)
        return;
    const QString name = m_choice.portName();
    if (code == PortFailure::kNoSuchPort)
        m_choice.fallBackToClosed();
    // A port in use says which program holds it, or what a user without permission can do.
    QString text = portFailureMessage(code, name, fallback, m_port.refusal());
    if (text.isEmpty())
        text = QStringLiteral("串口错误 %1").arg(code);
    m_tap.event(name, text);
    m_operator.message(text, QStringLiteral("警告！"), Operator::Icon::Error);
}

void SerialLink::beginFrame(qint64 bytes) {
    m_frameTotal = m_frameLeft = bytes;
    m_frameDeclared = true;
}

bool SerialLink::sendBytes(const QByteArray& bytes) {
    if (m_frameLeft < bytes.size()) {
        // Not part of a declared frame: the send is a frame of its own.
        m_frameTotal = m_frameLeft = bytes.size();
        m_frameDeclared = false;
    }
    m_stop.setMidFrame(true);
    qsizetype offset = 0;
    qint64 started = 0;
    // The whole send is one record, told once its bytes are with the port (a send cut short: the
    // part that was, before its failure; none when nothing went).
    auto tellPart = [&] {
        if (offset > 0)
            m_tap.sent(m_choice.portName(), bytes.left(offset), started);
    };
    auto write = [&](const QByteArray& chunk) {
        if (!frameMayGoOn()) {
            tellPart();
            abortFrame();
            return false;
        }
        const int code = m_port.write(chunk);
        if (code != PortFailure::kNone) {
            tellPart();
            endProgress();
            endFrame();
            showPortError(code, m_port.errorText());
            return false;
        }
        m_frameLeft -= chunk.size();
        return true;
    };
    if (lineTimeMs(bytes.size()) > kProgressFromLineMs) {
        m_progressTotal = bytes.size() + m_port.outputCount();
        m_progressSent = m_progressTotal - bytes.size();
    }
    m_clock.sleepMs(protocol::kChunkPauseMs);
    started = m_clock.nowMs();
    while (bytes.size() - offset > protocol::kChunkBytes) {
        if (!write(bytes.mid(offset, protocol::kChunkBytes)))
            return false;
        offset += protocol::kChunkBytes;
        if (m_progressTotal > 0) {
            m_progressSent += protocol::kChunkBytes;
            showProgress();
        }
        m_clock.sleepMs(protocol::kChunkPauseMs);
    }
    if (!write(bytes.mid(offset)))
        return false;
    m_tap.sent(m_choice.portName(), bytes, started);
    if (m_progressTotal > 0) {
        m_progressSent += bytes.size() - offset;
        showProgress();
    }
    m_clock.sleepMs(protocol::kChunkPauseMs);
    return true;
}

bool SerialLink::frameMayGoOn() {
    const int level = m_stop.level();
    if (level >= StopRequest::kNow)
        return false;
    if (level == StopRequest::kAtSafePoint && !m_stopTold) {
        m_stopTold = true;
        // Ten bits a byte: the line time of what is still to go, in whole seconds rounded up.
        const qint64 left = m_frameLeft + m_port.outputCount();
        const qint64 baud = qMax(1, baudFromSettings(m_choice.settings()));
        endProgress();
        showStatus(finishingFrameText((left * 10 + baud - 1) / baud, m_stop.key()));
    }
    return true;
}

void SerialLink::abortFrame() {
    // What the port still holds is lost with the close; the devices take whatever comes next as
    // the rest of the frame, and the operator is told so.
    endProgress();
    endFrame();
    m_port.close();
    m_outputStalled = false;
    const QString text = abortedFrameText();
    m_tap.event(m_choice.portName(), text);
    hideStatus();
    m_operator.message(text, QStringLiteral("警告！"), Operator::Icon::Warning);
}

void SerialLink::endFrame() {
    m_frameTotal = m_frameLeft = 0;
    m_frameDeclared = false;
    m_stop.setMidFrame(false);
}

qint64 SerialLink::lineTimeMs(qint64 bytes) const {
    // Ten bits a byte on the line (start, eight data, stop).
    const int baud = qMax(1, baudFromSettings(m_choice.settings()));
    return bytes * 10 * 1000 / baud;
}

void SerialLink::showProgress() {
    const qint64 gone = m_progressSent - m_port.outputCount();
    const int percent = static_cast<int>(
        qBound<qint64>(qint64{0}, 100 * gone / qMax<qint64>(1, m_progressTotal), qint64{100}));
    if (percent == m_progressShown)
        return;
    m_progressShown = percent;
    m_operator.showProgress(kCrLf + kSending + QStringLiteral(" %1%").arg(percent));
    m_operator.processEvents();
}

void SerialLink::endProgress() {
    if (m_progressTotal == 0)
        return;
    m_progressTotal = m_progressSent = 0;
    m_progressShown = -1;
    m_operator.endProgress();
}

bool SerialLink::waitOutputDrained() {
    // Twice the bytes' line time, plus a second.
    const qint64 deadline = m_clock.nowMs() + 2 * lineTimeMs(m_port.outputCount()) + 1000;
    for (;;) {
        m_operator.processEvents();
        if (m_stop.midFrame() && !frameMayGoOn()) {
            abortFrame();
            return false;
        }
        const int pending = m_port.outputCount();
        if (pending == 0) {
            endProgress();
            if (m_frameLeft == 0)
                endFrame();
            return true;
        }
        if (m_clock.nowMs() > deadline) {
            endProgress();
            m_outputStalled = true;
            if (m_frameDeclared) {
                const qint64 handed = m_frameTotal - m_frameLeft;
                const qint64 gone = handed - qMin<qint64>(pending, handed);
                const QString text =
                    QStringLiteral("串口发送超时：只发出了%1/%2字节").arg(gone).arg(m_frameTotal);
                endFrame();
                m_tap.event(m_choice.portName(), text);
                m_operator.message(text, QStringLiteral("警告！"), Operator::Icon::Error);
            } else {
                endFrame();
                showPortError(PortFailure::kOutputStalled);
            }
            return false;
        }
        if (m_progressTotal > 0)
            showProgress();
        m_clock.sleepMs(kDrainPollMs);
    }
}

std::optional<QByteArray> SerialLink::readReplyBytes(int n, qint64 timeoutMs) {
    return ReplyReader(*this).takeLast(n, timeoutMs);
}

qint64 SerialLink::replySettleMs() const {
    return kReplySettleMs + lineTimeMs(kReplySettleBytes);
}

void SerialLink::showStatus(const QString& text) {
    m_operator.showStatus(kCrLf + text);
    m_operator.processEvents();
}

void SerialLink::flashStatus(const QString& text, qint64 ms) {
    showStatus(text);
    m_operator.beep();
    // Input waits for the whole flash, but the window keeps painting.
    {
        const InputHold hold(m_operator);
        const qint64 end = m_clock.nowMs() + ms;
        for (qint64 now = m_clock.nowMs(); now < end; now = m_clock.nowMs()) {
            m_clock.sleepMs(qMin(kFlashSliceMs, end - now));
            m_operator.processEvents();
        }
    }
    hideStatus();
}

bool SerialLink::flashDone(qint64 ms) {
    if ((m_port.isOpen() && !waitOutputDrained()) || m_stop.requested()) {
        hideStatus();
        return false;
    }
    flashStatus(QStringLiteral("操作完成"), ms);
    return true;
}

void SerialLink::hideStatus() {
    m_operator.hideStatus();
}

OperationScope SerialLink::beginOperation(bool needsPort) {
    if (m_busy)
        return OperationScope(nullptr, SendOutcome::Cancelled);
    if (needsPort && m_choice.isClosed()) {
        refuseClosedPort();
        return OperationScope(nullptr, SendOutcome::PortClosed);
    }
    m_busy = true;
    return OperationScope(this, SendOutcome::Sent);
}

void SerialLink::endOperation() {
    if (m_port.isOpen())
        closePort();
    m_stopTold = false;
    m_busy = false;
}

QString toReplyText(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex().toUpper());
}

} // namespace cdesk
