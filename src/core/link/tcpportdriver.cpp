#include "link/tcpportdriver.h"

#include "link/portfailure.h"

#include <QUrl>

namespace cdesk {

namespace {
constexpr int kConnectTimeoutMs = 3000;
}

int TcpPortDriver::open(const QString& target, const QString&) {
    if (isOpen())
        return PortFailure::kAlreadyOpen;
    const QUrl url(target);
    if (!url.isValid() || url.host().isEmpty() || url.port() <= 0) {
        m_errorText = QStringLiteral("无效的网络串口地址：") + target;
        return PortFailure::kNoSuchPort;
    }
    m_socket.connectToHost(url.host(), static_cast<quint16>(url.port()));
    if (!m_socket.waitForConnected(kConnectTimeoutMs)) {
        // A bridge that is off or unreachable is no missing port: the operator's choice stays.
        m_errorText =
            QStringLiteral("无法连接 %1:%2：%3").arg(url.host()).arg(url.port()).arg(m_socket.errorString());
        m_socket.abort();
        return PortFailure::kConnectFailed;
    }
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return PortFailure::kNone;
}

void TcpPortDriver::close() {
    if (m_socket.state() != QAbstractSocket::UnconnectedState) {
        m_socket.flush();
        m_socket.disconnectFromHost();
        if (m_socket.state() != QAbstractSocket::UnconnectedState)
            m_socket.waitForDisconnected(500);
    }
}

bool TcpPortDriver::isOpen() const {
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

int TcpPortDriver::write(const QByteArray& bytes) {
    if (!isOpen())
        return PortFailure::kNotOpen;
    // A server that has hung up is noticed before more bytes go: the system would take them
    // without complaint, and a frame cut in two would pass for sent.
    m_socket.waitForReadyRead(0);
    if (!isOpen() || m_socket.write(bytes) != bytes.size() || (!m_socket.flush() && !isOpen())) {
        m_errorText = QStringLiteral("网络串口断开了连接：") + m_socket.errorString();
        return PortFailure::kOther;
    }
    return PortFailure::kNone;
}

int TcpPortDriver::outputCount() {
    if (!isOpen())
        return 0;
    m_socket.flush();
    return static_cast<int>(m_socket.bytesToWrite());
}

int TcpPortDriver::inputCount() {
    if (!isOpen())
        return static_cast<int>(m_socket.bytesAvailable());
    m_socket.waitForReadyRead(0);
    return static_cast<int>(m_socket.bytesAvailable());
}

QByteArray TcpPortDriver::readAll() {
    return m_socket.readAll();
}

void TcpPortDriver::discardInput() {
    m_socket.readAll();
}

bool TcpPortDriver::waitForInput(int ms) {
    return isOpen() && m_socket.waitForReadyRead(ms);
}

} // namespace cdesk
