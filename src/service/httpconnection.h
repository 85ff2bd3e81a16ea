#pragma once

#include <QByteArray>
#include <QTcpSocket>
#include <QTimer>

namespace cdesk::service {

// The reason phrase of an HTTP status the service answers with.
QByteArray httpReasonPhrase(int status);

// One client's connection to the API. It watches each request as it arrives, before the HTTP
// parser takes it, and ends the connection with a 4xx of its own when the request's head is too
// large or too slow, its body too large or too slow, or the parser gives up on it. A connection
// that waits between requests is closed after a while; an event stream is left alone.
class HttpConnection final : public QTcpSocket {
    Q_OBJECT
public:
    // The request line and headers (bytes).
    static constexpr qsizetype kMaxHeadBytes = 32 * 1024;
    // The head must arrive within this time of the request's first byte (ms).
    static constexpr int kHeadTimeoutMs = 10000;
    // The whole request likewise: a body at the limit at about 600 kbit/s (ms).
    static constexpr int kRequestTimeoutMs = 60000;
    // A kept-alive connection with no request under way (ms).
    static constexpr int kIdleTimeoutMs = 120000;
    // After a refusal the rest of the request is read and dropped this long, so that the client,
    // still sending, gets the answer instead of a reset (ms).
    static constexpr int kLingerMs = 5000;

    HttpConnection(qint64 maxBodyBytes, QObject* parent = nullptr);

    // The request has been handed to the API; the next one starts afresh. An event stream keeps
    // the connection for as long as the client wants it.
    void requestTaken(bool stream);
    // True once this connection was refused: nothing more on it is handled.
    bool refused() const { return m_refused; }

protected:
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    void inspect();
    void inspectHead();
    void refuse(int status, const QString& text);
    void restart();
    void endWriting();

    qint64 m_maxBodyBytes;
    QByteArray m_head;        // the head as it came, until it is whole
    bool m_headWhole = false; // the head has been seen whole
    bool m_chunked = false;
    qint64 m_bodyBytes = 0;  // body bytes seen so far
    qint64 m_bodyLength = 0; // what Content-Length says
    bool m_refused = false;
    bool m_stream = false;
    QTimer m_timer;
};

} // namespace cdesk::service
