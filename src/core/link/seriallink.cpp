#include "link/seriallink.h"

#include "edges/clock.h"
#include "edges/operator.h"
#include "link/linkprotocol.h"
#include "link/portfailure.h"
#include "link/portresolver.h"
#include "link/serialport.h"
#include "settings/settingsstore.h"

#include <QRegularExpression>

namespace cdesk {

namespace {

const QString kSettingsTail = QStringLiteral(",N,8,1");
const QString kComFile = QStringLiteral("COM.TXT");
const QString kSpeedFile = QStringLiteral("BTL.TXT");
const QString kCrLf = QStringLiteral("\r\n");

constexpr qint64 kOpenSettleMs = 5;   // after opening, before the first write
constexpr qint64 kCloseDelayMs = 100; // lets the last bytes leave the line before closing
constexpr qint64 kAfterCloseMs = 5;
constexpr qint64 kDrainPollMs = 1;
constexpr qint64 kFlashSliceMs = 20; // the flash wait lets painting through in slices this long

// A port that took longer than this to drain is stuck: reported as a port failure.
constexpr int kOutputStalled = 9001;

} // namespace

OperationScope::~OperationScope() {
    if (m_link)
        m_link->endOperation();
}

const QStringList& SerialLink::portEntries() {
    static const QStringList kEntries = [] {
        QStringList entries{QStringLiteral("关闭")};
        for (int n = 1; n <= 12; ++n)
            entries.append(QStringLiteral("COM%1").arg(n));
        return entries;
    }();
    return kEntries;
}

const QStringList& SerialLink::speedEntries() {
    static const QStringList kEntries{
        QStringLiteral("1200"),  QStringLiteral("2400"),  QStringLiteral("4800"),  QStringLiteral("9600"),
        QStringLiteral("19200"), QStringLiteral("38400"), QStringLiteral("57600"), QStringLiteral("115200")};
    return kEntries;
}

SerialLink::SerialLink(SerialPort& port, Clock& clock, Operator& op, SettingsStore& store, QObject* parent)
    : QObject(parent)
    , m_port(port)
    , m_clock(clock)
    , m_operator(op)
    , m_store(store) {
    m_portLabel = labelText(1);
}

QString SerialLink::portName() const {
    if (!m_runTarget.isEmpty())
        return m_runTarget;
    return portEntries().value(m_portIndex);
}

QString SerialLink::portTarget() const {
    if (!m_runTarget.isEmpty())
        return m_runTarget;
    if (m_portIndex <= 0)
        return {};
    return resolvePortTarget(m_portIndex, m_store);
}

void SerialLink::usePortForThisRun(const QString& target) {
    static const QRegularExpression kCom(QStringLiteral("^COM([1-9]|1[0-2])$"),
                                         QRegularExpression::CaseInsensitiveOption);
    m_portForThisRun = true;
    const auto match = kCom.match(target);
    if (match.hasMatch()) {
        m_runTarget.clear();
        setPortIndex(match.captured(1).toInt());
    } else {
        m_runTarget = target;
        setPortIndex(1); // any chosen port: the "关闭" guard must let operations through
    }
    setPortLabel(labelText(1));
}

void SerialLink::useSpeedForThisRun(int speedIndex) {
    if (speedIndex < 0 || speedIndex >= speedEntries().size())
        return;
    setSpeedIndex(speedIndex);
    m_settings = speedEntries().at(speedIndex) + kSettingsTail;
    setPortLabel(labelText(1));
}

QString SerialLink::labelText(int lineBreaks) const {
    QString label = QStringLiteral("  串 口：") + portEntries().value(m_portIndex);
    if (!m_runTarget.isEmpty())
        label = QStringLiteral("  串 口：") + m_runTarget;
    for (int i = 0; i < lineBreaks; ++i)
        label += kCrLf;
    return label + QStringLiteral("  波特率：") + speedEntries().value(m_speedIndex) + QStringLiteral("BPS");
}

void SerialLink::setPortLabel(const QString& label) {
    if (label == m_portLabel)
        return;
    m_portLabel = label;
    emit portLabelChanged(label);
}

void SerialLink::setPortIndex(int index) {
    if (index == m_portIndex)
        return;
    m_portIndex = index;
    emit portIndexChanged(index);
}

void SerialLink::setSpeedIndex(int index) {
    if (index == m_speedIndex)
        return;
    m_speedIndex = index;
    emit speedIndexChanged(index);
}

void SerialLink::startupConfigure() {
    m_settings = QStringLiteral("115200") + kSettingsTail;
    m_port.discardInput();

    // A stored value that names no entry keeps the default.
    const auto storedPort = m_store.readNumber(kComFile);
    if (storedPort && *storedPort >= 0 && *storedPort < portEntries().size()) {
        selectPort(static_cast<int>(*storedPort));
    } else if (!m_store.exists(kComFile)) {
        m_store.writeWhole(kComFile, QString::number(kDefaultPortIndex));
        selectPort(kDefaultPortIndex);
    } else {
        // A file that names no port: work on the default, and leave the operator's file alone.
        setPortIndex(kDefaultPortIndex);
        setPortLabel(labelText(1));
    }

    int speedIndex = kDefaultSpeedIndex;
    if (const auto stored = m_store.readNumber(kSpeedFile)) {
        if (*stored >= 0 && *stored < speedEntries().size())
            speedIndex = static_cast<int>(*stored);
    } else if (!m_store.exists(kSpeedFile)) {
        m_store.writeWhole(kSpeedFile, QString::number(kDefaultSpeedIndex));
    }
    changeLinkSpeed(speedIndex);

    m_settings = speedEntries().at(m_speedIndex) + kSettingsTail;
}

void SerialLink::startupTestOpen() {
    if (m_portIndex < 1)
        return;
    if (openPort())
        closePort();
}

bool SerialLink::selectPort(int index) {
    if (index <= 0) {
        m_runTarget.clear();
        setPortIndex(0);
        setPortLabel(labelText(1));
        m_store.writeWhole(kComFile, QStringLiteral("0"));
        return true;
    }
    if (index >= portEntries().size())
        return false;
    if (m_port.isOpen()) {
        showPortError(PortFailure::kOpenWhileOpen);
        return false;
    }
    const int previous = m_portIndex;
    const QString previousRunTarget = m_runTarget;
    m_runTarget.clear();
    setPortIndex(index);
    if (!m_secondaryVisible) {
        // A quick test that the port exists and is free, without the pauses of a real open.
        const int code = m_port.open(portTarget(), m_settings);
        if (code != PortFailure::kNone) {
            showPortError(code, m_port.errorText());
            if (code != PortFailure::kNoSuchPort) {
                // The choice did not take: the list and the label stay as they were.
                m_runTarget = previousRunTarget;
                setPortIndex(previous);
            }
            return false;
        }
    }
    m_store.ensureSaveFolder();
    if (m_port.isOpen())
        m_port.close();
    m_store.writeWhole(kComFile, QString::number(index));
    setPortLabel(labelText(1));
    return true;
}

bool SerialLink::changeLinkSpeed(int index) {
    if (index < 0 || index >= speedEntries().size())
        return false;
    const int previous = m_speedIndex;
    const QString previousLabel = m_portLabel;
    setSpeedIndex(index);
    setPortLabel(labelText(2));
    if (m_secondaryVisible)
        return true;

    auto scope = beginOperation();
    if (!scope) {
        setSpeedIndex(previous);
        setPortLabel(previousLabel);
        return false;
    }
    m_store.ensureSaveFolder();
    if (tryOpenPort() != PortFailure::kNone) {
        setSpeedIndex(previous);
        // A missing port has put the list back to "关闭": the label says so.
        setPortLabel(m_portIndex == 0 ? labelText(1) : previousLabel);
        return false;
    }
    // Sent at the old speed, to every device, whatever the addressing mode.
    const QByteArray frame = protocol::frame({protocol::kHeader0, protocol::kHeader1, protocol::kBroadcast,
                                              protocol::kSetLinkSpeed, protocol::kSpeedSubCode, index});
    if (!sendBytes(frame))
        return false;
    flashStatus(QStringLiteral("操作完成"), 1000);
    m_store.writeWhole(kSpeedFile, QString::number(index));
    closePort();
    m_settings = speedEntries().at(index) + kSettingsTail;
    m_port.setSettings(m_settings);
    return true;
}

bool SerialLink::openPort() {
    if (m_port.isOpen())
        return true;
    if (m_portIndex <= 0) {
        m_operator.message(QStringLiteral("串口关闭，先选择串口"), QStringLiteral("错误"),
                           Operator::Icon::Error);
        return false;
    }
    const int code = m_port.open(portTarget(), m_settings);
    if (code != PortFailure::kNone) {
        showPortError(code, m_port.errorText());
        return m_port.isOpen();
    }
    m_clock.sleepMs(kOpenSettleMs);
    return true;
}

void SerialLink::closePort() {
    m_clock.sleepMs(kCloseDelayMs);
    m_port.close();
    m_clock.sleepMs(kAfterCloseMs);
}

int SerialLink::tryOpenPort() {
    if (m_port.isOpen())
        return PortFailure::kNone;
    if (m_portIndex <= 0) {
        m_operator.message(QStringLiteral("串口关闭，先选择串口"), QStringLiteral("错误"),
                           Operator::Icon::Error);
        return PortFailure::kNotOpen;
    }
    const int code = m_port.open(portTarget(), m_settings);
    if (code != PortFailure::kNone)
        showPortError(code, m_port.errorText());
    return code;
}

void SerialLink::showPortError(int code, const QString& fallback) {
    if (code == PortFailure::kNone)
        return;
    const QString name = portName();
    // A port given for one command line run is never stored, not even as "关闭".
    if (code == PortFailure::kNoSuchPort && !m_portForThisRun)
        selectPort(0);
    QString text = portErrorText(code, name, fallback);
    if (text.isEmpty())
        text = code == kOutputStalled ? QStringLiteral("串口发送超时，数据未能发出")
                                      : QStringLiteral("串口错误 %1").arg(code);
    m_operator.message(text, QStringLiteral("警告！"), Operator::Icon::Error);
}

bool SerialLink::sendBytes(const QByteArray& bytes) {
    auto write = [this](const QByteArray& chunk) {
        const int code = m_port.write(chunk);
        if (code != PortFailure::kNone)
            showPortError(code, m_port.errorText());
        return code == PortFailure::kNone;
    };
    m_clock.sleepMs(protocol::kChunkPauseMs);
    qsizetype offset = 0;
    while (bytes.size() - offset > protocol::kChunkBytes) {
        if (!write(bytes.mid(offset, protocol::kChunkBytes)))
            return false;
        offset += protocol::kChunkBytes;
        m_clock.sleepMs(protocol::kChunkPauseMs);
    }
    if (!write(bytes.mid(offset)))
        return false;
    m_clock.sleepMs(protocol::kChunkPauseMs);
    return true;
}

qint64 SerialLink::drainTimeoutMs(int pendingBytes) const {
    // Ten bits a byte on the line (start, eight data, stop); twice that time, plus a second.
    const int baud = qMax(1, baudFromSettings(m_settings));
    return 2 * (static_cast<qint64>(pendingBytes) * 10 * 1000 / baud) + 1000;
}

bool SerialLink::waitOutputDrained() {
    const qint64 deadline = m_clock.nowMs() + drainTimeoutMs(m_port.outputCount());
    for (;;) {
        m_operator.processEvents();
        if (m_port.outputCount() == 0)
            return true;
        if (m_clock.nowMs() > deadline) {
            showPortError(kOutputStalled);
            return false;
        }
        m_clock.sleepMs(kDrainPollMs);
    }
}

std::optional<QByteArray> SerialLink::readReplyBytes(int n, qint64 timeoutMs) {
    int seen = 0;
    qint64 start = m_clock.nowMs();
    for (;;) {
        const int count = m_port.inputCount();
        if (count == n) {
            const QByteArray reply = m_port.readAll().left(n);
            m_port.discardInput();
            return reply;
        }
        const qint64 now = m_clock.nowMs();
        if (count > seen) {
            // Each new byte restarts the time-out, one byte per pass as the count grows.
            ++seen;
            start = now;
            continue;
        }
        if (qAbs(now - start) > timeoutMs) {
            m_port.discardInput();
            return std::nullopt;
        }
        // Sleep on the port until a byte arrives or the time-out can have run out.
        m_port.waitForInput(static_cast<int>(qMax<qint64>(1, timeoutMs - (now - start) + 1)));
    }
}

QString SerialLink::readReply(int n, qint64 timeoutMs) {
    const auto reply = readReplyBytes(n, timeoutMs);
    return reply ? toReplyText(*reply) : QStringLiteral("Err");
}

void SerialLink::showStatus(const QString& text) {
    m_operator.showStatus(kCrLf + text);
    m_operator.processEvents();
}

void SerialLink::flashStatus(const QString& text, qint64 ms) {
    showStatus(text);
    m_operator.beep();
    // The window is blocked for the whole wait, but keeps painting.
    m_operator.setMainWindowEnabled(false);
    const qint64 end = m_clock.nowMs() + ms;
    for (qint64 now = m_clock.nowMs(); now < end; now = m_clock.nowMs()) {
        m_clock.sleepMs(qMin(kFlashSliceMs, end - now));
        m_operator.processEvents();
    }
    m_operator.setMainWindowEnabled(true);
    hideStatus();
}

void SerialLink::hideStatus() {
    m_operator.hideStatus();
}

std::optional<OperationScope> SerialLink::beginOperation(bool needsPort) {
    if (m_busy)
        return std::nullopt;
    if (needsPort && m_portIndex <= 0) {
        m_operator.message(QStringLiteral("串口关闭，先选择串口"), QStringLiteral("错误"),
                           Operator::Icon::Error);
        return std::nullopt;
    }
    m_busy = true;
    return OperationScope(this);
}

void SerialLink::endOperation() {
    if (m_port.isOpen())
        closePort();
    m_busy = false;
}

QString toReplyText(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex().toUpper());
}

} // namespace cdesk
