/*
 * Relays each local connection it accepts to the upstream port, through a pair of sockets that
 * copy bytes both ways. One byte count, shared by all connections, grows with the bytes from the
 * line side. Once it reaches the cutEvery limit, only the bytes up to the limit are forwarded,
 * both sockets are aborted and the count starts again.
 */
#include "cuttingrelay.h"

namespace cdesk::test {

CuttingRelay::CuttingRelay(quint16 upstreamPort)
    : m_upstreamPort(upstreamPort) {
    connect(&m_server, &QTcpServer::newConnection, this, &CuttingRelay::accept);
}

CuttingRelay::~CuttingRelay() {
    m_server.close();
}

bool CuttingRelay::listen() {
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void CuttingRelay::cutEvery(int bytes) {
    m_cutEvery = bytes;
    m_sinceCut = 0;
}

void CuttingRelay::cut(const Pair& pair) {
    ++m_cuts;
    if (pair.line)
        pair.line->abort();
    if (pair.server)
        pair.server->abort();
}

void CuttingRelay::accept() {
    while (QTcpSocket* line = m_server.nextPendingConnection()) {
        // The upstream socket is a child of the line socket, so it is deleted along with it when
        // the line's deleteLater runs.
        auto* server = new QTcpSocket(line);
        const Pair pair{line, server};
        connect(line, &QTcpSocket::disconnected, line, &QObject::deleteLater);
        connect(server, &QTcpSocket::disconnected, line, [line] { line->disconnectFromHost(); });
        connect(line, &QTcpSocket::readyRead, this, [this, pair] {
            QByteArray bytes = pair.line->readAll();
            // Example: with cutEvery 100, 90 bytes already passed and 30 arriving, 10 are written,
            // then both sides are aborted.
            if (m_cutEvery > 0 && m_sinceCut + bytes.size() >= m_cutEvery) {
                // The part up to the cut still goes on, so the server sees half a frame.
                if (pair.server)
                    pair.server->write(bytes.left(m_cutEvery - m_sinceCut));
                if (pair.server)
                    pair.server->flush();
                m_sinceCut = 0;
                cut(pair);
                return;
            }
            m_sinceCut += static_cast<int>(bytes.size());
            if (pair.server)
                pair.server->write(bytes);
        });
        connect(server, &QTcpSocket::readyRead, this, [pair] {
            if (pair.line && pair.server)
                pair.line->write(pair.server->readAll());
        });
        // Qt keeps what is written before the server side is up and sends it on connecting.
        server->connectToHost(QHostAddress::LocalHost, m_upstreamPort);
    }
}

} // namespace cdesk::test
