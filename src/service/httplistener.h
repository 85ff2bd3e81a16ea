#pragma once

#include <QTcpServer>

namespace cdesk::service {

// The API's listening socket: every connection it takes is an HttpConnection.
class HttpListener final : public QTcpServer {
    Q_OBJECT
public:
    HttpListener(qint64 maxBodyBytes, QObject* parent = nullptr);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    qint64 m_maxBodyBytes;
};

} // namespace cdesk::service
