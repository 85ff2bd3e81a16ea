#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace cdesk::test {

// A TCP relay on 127.0.0.1 in front of a serial server, as a network between the line and the
// server: it passes bytes both ways until told to cut, and then closes the connection it is
// passing after every N bytes from the line, in the middle of a frame.
class CuttingRelay : public QObject {
public:
    explicit CuttingRelay(quint16 upstreamPort);
    ~CuttingRelay() override;

    bool listen();
    quint16 port() const { return m_server.serverPort(); }

    // Cuts after every bytes bytes from the line; 0 passes everything again.
    void cutEvery(int bytes);
    int cuts() const { return m_cuts; }

private:
    struct Pair {
        QPointer<QTcpSocket> line;
        QPointer<QTcpSocket> server;
    };
    void accept();
    void cut(const Pair& pair);

    quint16 m_upstreamPort = 0;
    QTcpServer m_server;
    int m_cutEvery = 0;
    int m_sinceCut = 0;
    int m_cuts = 0;
};

} // namespace cdesk::test
