#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <optional>

class QNetworkReply;
class QTextStream;

namespace cdesk {

// One answer of the line service.
struct ServiceReply {
    int status = 0; // 0: no answer at all
    QByteArray body;
    QString networkError;

    QJsonObject object() const;
    // The service's "error", or why it could not be reached.
    QString error() const;
};

// Requests to a captiond, each waited for.
class ServiceClient {
public:
    ServiceClient(const QString& url, const QString& token);

    QNetworkRequest request(const QString& path) const;
    ServiceReply get(const QString& path);
    ServiceReply post(const QString& path, const QJsonObject& body);
    ServiceReply remove(const QString& path);
    QNetworkAccessManager& network() { return m_network; }

    // The line asked for, else the service's first line; nullopt after telling err why not.
    std::optional<QString> lineOrFirst(const QString& line, QTextStream& err);

private:
    ServiceReply wait(QNetworkReply* reply);

    QUrl m_base;
    QByteArray m_token;
    QNetworkAccessManager m_network;
};

} // namespace cdesk
