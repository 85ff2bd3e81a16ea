#include "httpconnection.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <sys/socket.h>

namespace cdesk::service {

QByteArray httpReasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    }
    return "Unknown";
}

namespace {

// Where the head ends (the blank line), or -1. The parser takes bare LFs as line ends too.
qsizetype headEnd(const QByteArray& data, qsizetype* bodyStart) {
    for (qsizetype i = data.indexOf('\n'); i >= 0; i = data.indexOf('\n', i + 1)) {
        if (i + 1 < data.size() && data.at(i + 1) == '\n') {
            *bodyStart = i + 2;
            return i;
        }
        if (i + 2 < data.size() && data.at(i + 1) == '\r' && data.at(i + 2) == '\n') {
            *bodyStart = i + 3;
            return i;
        }
    }
    return -1;
}

} // namespace

HttpConnection::HttpConnection(qint64 maxBodyBytes, QObject* parent)
    : QTcpSocket(parent)
    , m_maxBodyBytes(maxBodyBytes) {
    m_timer.setSingleShot(true);
    // Connected before the server's parser, so each piece is seen before it is parsed.
    connect(this, &QTcpSocket::readyRead, this, &HttpConnection::inspect);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_refused || (m_head.isEmpty() && !m_headWhole)) {
            abort(); // idle between requests: nothing to answer
            deleteLater();
            return;
        }
        refuse(408, m_headWhole
                        ? QStringLiteral("请求超时：请求体在 %1 秒内没有收完").arg(kRequestTimeoutMs / 1000)
                        : QStringLiteral("请求超时：请求头在 %1 秒内没有收完").arg(kHeadTimeoutMs / 1000));
    });
    m_timer.start(kIdleTimeoutMs);
}

void HttpConnection::requestTaken(bool stream) {
    m_stream = stream;
    restart();
}

void HttpConnection::restart() {
    m_head.clear();
    m_headWhole = false;
    m_chunked = false;
    m_bodyBytes = 0;
    m_bodyLength = 0;
    if (m_stream)
        m_timer.stop();
    else
        m_timer.start(kIdleTimeoutMs);
}

void HttpConnection::inspect() {
    if (m_refused) {
        // Whatever still comes is dropped before the parser could take it for a request.
        if (isTransactionStarted())
            commitTransaction();
        readAll();
        return;
    }
    const QByteArray fresh = peek(bytesAvailable());
    if (fresh.isEmpty())
        return;
    if (!m_headWhole) {
        if (m_head.isEmpty())
            m_timer.start(kHeadTimeoutMs);
        m_head += fresh;
        inspectHead();
        return;
    }
    m_bodyBytes += fresh.size();
    // Chunks carry their sizes and line ends besides the body.
    if (m_chunked && m_bodyBytes > m_maxBodyBytes + m_maxBodyBytes / 16)
        refuse(400, QStringLiteral("请求过大：最多 %1 字节").arg(m_maxBodyBytes));
}

void HttpConnection::inspectHead() {
    qsizetype bodyStart = 0;
    const qsizetype end = headEnd(m_head, &bodyStart);
    if (end < 0 || end > kMaxHeadBytes) {
        // Unfinished, the head is too large only once even its end could not come within the
        // limit: the line end it stops at may be among the last two bytes so far.
        if (m_head.size() > kMaxHeadBytes + 2 || end > kMaxHeadBytes)
            refuse(431, QStringLiteral("请求头过大：最多 %1 字节").arg(kMaxHeadBytes));
        return;
    }
    m_headWhole = true;
    m_timer.start(kRequestTimeoutMs - kHeadTimeoutMs + static_cast<int>(m_timer.remainingTime()));
    std::optional<qint64> length;
    const QList<QByteArray> lines = m_head.left(end).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // A header folded onto a second line could smuggle what the first one hides.
        if (lines.at(i).startsWith(' ') || lines.at(i).startsWith('\t'))
            return refuse(400, QStringLiteral("请求头不能折行"));
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "transfer-encoding") {
            m_chunked = true;
        } else if (name == "content-length") {
            bool ok = !value.isEmpty() && value.size() <= 18 &&
                      std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
            const qint64 given = ok ? value.toLongLong(&ok) : -1;
            if (!ok && value.size() > 18 &&
                std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return refuse(400, QStringLiteral("请求过大：最多 %1 字节").arg(m_maxBodyBytes));
            if (!ok || (length && *length != given))
                return refuse(400,
                              QStringLiteral("Content-Length 无效：") + QString::fromLatin1(value.left(40)));
            length = given;
        }
    }
    if (m_chunked && length)
        return refuse(400, QStringLiteral("Content-Length 与 Transfer-Encoding 不能同时给出"));
    m_bodyLength = length.value_or(0);
    if (m_bodyLength > m_maxBodyBytes)
        return refuse(400, QStringLiteral("请求过大：%1 字节，最多 %2 字节")
                               .arg(QString::number(m_bodyLength), QString::number(m_maxBodyBytes)));
    m_bodyBytes = m_head.size() - bodyStart;
    m_head.clear();
    if (m_chunked && m_bodyBytes > m_maxBodyBytes + m_maxBodyBytes / 16)
        refuse(400, QStringLiteral("请求过大：最多 %1 字节").arg(m_maxBodyBytes));
}

void HttpConnection::refuse(int status, const QString& text) {
    if (m_refused)
        return;
    m_refused = true;
    m_timer.stop();
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("error"), text}}).toJson(QJsonDocument::Compact);
    write("HTTP/1.1 " + QByteArray::number(status) + ' ' + httpReasonPhrase(status) +
          "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
          QByteArray::number(body.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" +
          body);
    if (isTransactionStarted())
        commitTransaction();
    readAll();
    // The parser may have dropped every connection of this socket: what ends it is set up anew.
    connect(this, &QTcpSocket::readyRead, this, &HttpConnection::inspect, Qt::UniqueConnection);
    connect(this, &QAbstractSocket::disconnected, this, &QObject::deleteLater, Qt::UniqueConnection);
    connect(this, &QIODevice::bytesWritten, this, &HttpConnection::endWriting, Qt::UniqueConnection);
    m_timer.start(kLingerMs);
    flush();
    endWriting();
}

void HttpConnection::endWriting() {
    // Once the answer is out, only this side closes; the client's last bytes are read and
    // dropped until it closes too or the linger time ends.
    if (m_refused && bytesToWrite() == 0 && state() == QAbstractSocket::ConnectedState)
        ::shutdown(static_cast<int>(socketDescriptor()), SHUT_WR);
}

void HttpConnection::disconnectNotify(const QMetaMethod& signal) {
    // The server's parser drops every connection of a socket whose bytes it can't read, and then
    // neither answers nor closes it.
    if (!signal.isValid() && !m_refused && state() == QAbstractSocket::ConnectedState)
        QMetaObject::invokeMethod(
            this, [this] { refuse(400, QStringLiteral("请求格式错误")); }, Qt::QueuedConnection);
}

} // namespace cdesk::service
