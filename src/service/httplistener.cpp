/*
 * Hands each accepted socket to the server as an HttpConnection that carries the configured body
 * limit.
 */
#include "httplistener.h"

#include "httpconnection.h"

#include <unistd.h>

namespace cdesk::service {

HttpListener::HttpListener(qint64 maxBodyBytes, QObject* parent)
    : QTcpServer(parent)
    , m_maxBodyBytes(maxBodyBytes) {}

void HttpListener::incomingConnection(qintptr descriptor) {
    auto* connection = new HttpConnection(m_maxBodyBytes, this);
    // When the descriptor cannot be adopted, the descriptor is closed here so it does not stay
    // open.
    if (!connection->setSocketDescriptor(descriptor)) {
        delete connection;
        ::close(static_cast<int>(descriptor));
        return;
    }
    addPendingConnection(connection);
}

} // namespace cdesk::service
