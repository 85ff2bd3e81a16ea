#include "link/rfc2217portdriver.h"

#include "link/portfailure.h"

#include <QDeadlineTimer>
#include <QUrl>

namespace cdesk {

namespace {
constexpr int kConnectTimeoutMs = 3000;
// How long a server may take over the option and over each answer to our settings.
constexpr int kAnswerTimeoutMs = 2000;
constexpr int kDataBits = 8;
// What a serial port's driver holds on its way out, like a tty's buffer.
constexpr qint64 kServerHeldBytes = 4096;

QByteArray oneByte(quint8 value) {
    return QByteArray(1, char(value));
}
} // namespace

Rfc2217PortDriver::Rfc2217PortDriver() {
    m_clock.start();
}

int Rfc2217PortDriver::open(const QString& target, const QString& settings) {
    if (isOpen())
        return PortFailure::kAlreadyOpen;
    const QUrl url(target);
    if (!url.isValid() || url.host().isEmpty() || url.port() <= 0) {
        m_errorText = QStringLiteral("无效的网络串口地址：") + target;
        return PortFailure::kNoSuchPort;
    }
    m_where = QStringLiteral("%1:%2").arg(url.host(), QString::number(url.port()));
    m_socket.connectToHost(url.host(), static_cast<quint16>(url.port()));
    if (!m_socket.waitForConnected(kConnectTimeoutMs)) {
        m_errorText = QStringLiteral("无法连接 %1：%2").arg(m_where, m_socket.errorString());
        m_socket.abort();
        return PortFailure::kConnectFailed;
    }
    // Frames go out as the link hands them over: no waiting for the server's ACK.
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_codec = TelnetCodec();
    m_input.clear();
    m_settings = settings;
    m_baud = baudFromSettings(settings);
    m_lineFreeAtUs = 0;
    m_remote = false;
    m_telnet = true;
    m_notice.clear();

    // Binary both ways, or the server may change CR and NUL bytes.
    if (!sendRaw(m_codec.start()))
        return PortFailure::kConnectFailed;
    const QDeadlineTimer deadline(kAnswerTimeoutMs);
    while (m_codec.comPort() == TelnetCodec::Option::Asked && isOpen() && !deadline.hasExpired()) {
        m_socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        pump();
    }
    if (!isOpen()) {
        m_errorText = QStringLiteral("无法连接 %1：%2").arg(m_where, m_socket.errorString());
        m_socket.abort();
        return PortFailure::kConnectFailed;
    }
    if (m_codec.comPort() != TelnetCodec::Option::Accepted) {
        // Not a word of Telnet back: a raw TCP server, which must get the bytes as they are.
        m_telnet = m_codec.heardTelnet();
        refused();
        return PortFailure::kNone;
    }
    m_remote = true;
    const QByteArray line =
        (m_baud > 0 ? TelnetCodec::setBaudRate(m_baud) : QByteArray()) +
        TelnetCodec::comPortCommand(TelnetCodec::kSetDataSize, oneByte(kDataBits)) +
        TelnetCodec::comPortCommand(TelnetCodec::kSetParity, oneByte(TelnetCodec::kParityNone)) +
        TelnetCodec::comPortCommand(TelnetCodec::kSetStopSize, oneByte(TelnetCodec::kOneStopBit)) +
        TelnetCodec::comPortCommand(TelnetCodec::kPurgeData, oneByte(TelnetCodec::kPurgeBoth));
    QList<quint8> asked{TelnetCodec::kSetDataSize, TelnetCodec::kSetParity, TelnetCodec::kSetStopSize,
                        TelnetCodec::kPurgeData};
    if (m_baud > 0)
        asked.prepend(TelnetCodec::kSetBaudRate);
    if (!sendRaw(line) || !awaitReplies(asked, kAnswerTimeoutMs)) {
        if (!isOpen()) {
            m_errorText = QStringLiteral("无法连接 %1：%2").arg(m_where, m_socket.errorString());
            m_socket.abort();
            return PortFailure::kConnectFailed;
        }
        refused();
    }
    return PortFailure::kNone;
}

void Rfc2217PortDriver::refused() {
    m_remote = false;
    m_notice = QStringLiteral("串口服务器不支持远程设置波特率：") + m_where;
}

void Rfc2217PortDriver::close() {
    if (m_socket.state() == QAbstractSocket::UnconnectedState)
        return;
    m_socket.flush();
    // The server keeps putting what it holds on its line after we leave; the next open may set
    // another speed, which must not catch those bytes.
    waitForLine();
    m_socket.disconnectFromHost();
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.waitForDisconnected(500);
}

bool Rfc2217PortDriver::isOpen() const {
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

int Rfc2217PortDriver::setSettings(const QString& settings) {
    const int baud = baudFromSettings(settings);
    if (isOpen() && m_remote && baud > 0 && baud != m_baud) {
        waitForLine();
        setServerSpeed(baud);
    }
    m_settings = settings;
    m_baud = baud;
    return PortFailure::kNone;
}

void Rfc2217PortDriver::setServerSpeed(int baud) {
    if (!sendRaw(TelnetCodec::setBaudRate(baud)) ||
        !awaitReplies({TelnetCodec::kSetBaudRate}, kAnswerTimeoutMs)) {
        if (isOpen())
            refused();
    }
}

void Rfc2217PortDriver::waitForLine() {
    for (qint64 left = lineBusyMs(); left > 0 && isOpen(); left = lineBusyMs()) {
        m_socket.waitForReadyRead(static_cast<int>(left));
        pump();
    }
}

qint64 Rfc2217PortDriver::lineBusyMs() const {
    return qMax<qint64>(0, (m_lineFreeAtUs - m_clock.nsecsElapsed() / 1000 + 999) / 1000);
}

bool Rfc2217PortDriver::sendRaw(const QByteArray& bytes) {
    if (m_socket.write(bytes) != bytes.size()) {
        m_errorText = m_socket.errorString();
        return false;
    }
    m_socket.flush();
    return true;
}

int Rfc2217PortDriver::write(const QByteArray& bytes) {
    if (!isOpen())
        return PortFailure::kNotOpen;
    // A server that has hung up is noticed before more bytes go: the system would take them
    // without complaint, and a frame cut in two would pass for sent.
    m_socket.waitForReadyRead(0);
    pump();
    if (!isOpen() || !sendRaw(m_telnet ? TelnetCodec::escape(bytes) : bytes) || !isOpen()) {
        m_errorText = QStringLiteral("网络串口断开了连接：") + m_socket.errorString();
        return PortFailure::kOther;
    }
    // Ten bits a byte on the server's line; in microseconds, as a chunk's time is not whole ms.
    if (m_baud > 0) {
        const qint64 now = m_clock.nsecsElapsed() / 1000;
        m_lineFreeAtUs = qMax(now, m_lineFreeAtUs) + bytes.size() * 10'000'000 / m_baud;
    }
    return PortFailure::kNone;
}

int Rfc2217PortDriver::outputCount() {
    if (!isOpen())
        return 0;
    m_socket.flush();
    // As with a serial port's own buffer, the last few kilobytes are the server's to send: the
    // drain ends when they are all that is left, and close() waits for their line time.
    const qint64 onLine = lineBusyMs() * m_baud / 10000;
    return static_cast<int>(m_socket.bytesToWrite() + qMax<qint64>(0, onLine - kServerHeldBytes));
}

void Rfc2217PortDriver::pump() {
    const QByteArray got = m_socket.readAll();
    if (got.isEmpty())
        return;
    if (!m_telnet) {
        m_input += got;
        return;
    }
    m_input += m_codec.decode(got);
    if (const QByteArray answers = m_codec.takeAnswers(); !answers.isEmpty() && isOpen())
        sendRaw(answers);
}

bool Rfc2217PortDriver::awaitReplies(QList<quint8> commands, int ms) {
    const QDeadlineTimer deadline(ms);
    for (;;) {
        for (const TelnetCodec::ComPortReply& reply : m_codec.takeComPortReplies()) {
            commands.removeOne(reply.command);
            // What came before the server emptied its buffers is from before this open.
            if (reply.command == TelnetCodec::kPurgeData)
                m_input.clear();
        }
        if (commands.isEmpty())
            return true;
        if (!isOpen() || deadline.hasExpired())
            return false;
        m_socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        pump();
    }
}

int Rfc2217PortDriver::inputCount() {
    if (isOpen()) {
        m_socket.waitForReadyRead(0);
        pump();
    }
    return static_cast<int>(m_input.size());
}

QByteArray Rfc2217PortDriver::readAll() {
    pump();
    return std::exchange(m_input, {});
}

void Rfc2217PortDriver::discardInput() {
    pump();
    m_input.clear();
}

bool Rfc2217PortDriver::waitForInput(int ms) {
    pump();
    if (!m_input.isEmpty())
        return true;
    // Bytes of the Telnet layer alone are no input: wait on until data comes or the time is up.
    const QDeadlineTimer deadline(ms);
    while (isOpen()) {
        const bool more = m_socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        pump();
        if (!m_input.isEmpty())
            return true;
        if (!more || deadline.hasExpired())
            return false;
    }
    return false;
}

} // namespace cdesk
