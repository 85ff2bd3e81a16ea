/*
 * Wraps the line service's HTTP API in blocking calls. request builds each URL from the base
 * address plus a path, and adds a bearer header when a token is set. get, post and remove send
 * that request, then wait runs a local event loop until the reply finishes and packs its status,
 * body and a connection message into a ServiceReply. lineOrFirst builds on get to choose a line
 * name.
 */
#include "serviceclient.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTextStream>

namespace cdesk {

QJsonObject ServiceReply::object() const {
    return QJsonDocument::fromJson(body).object();
}

QString ServiceReply::error() const {
    const QString text = object().value(QStringLiteral("error")).toString();
    // An "error" field in the JSON body wins; otherwise networkError, which wait fills only when
    // status is 0, so an HTTP error without that field gives an empty string.
    return text.isEmpty() ? networkError : text;
}

ServiceClient::ServiceClient(const QString& url, const QString& token)
    : m_base(QUrl(url))
    , m_token(token.toUtf8()) {}

QNetworkRequest ServiceClient::request(const QString& path) const {
    QUrl url = m_base;
    url.setPath(url.path().chopped(url.path().endsWith(u'/') ? 1 : 0) + path);
    QNetworkRequest request(url);
    if (!m_token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + m_token);
    return request;
}

ServiceReply ServiceClient::get(const QString& path) {
    return wait(m_network.get(request(path)));
}

ServiceReply ServiceClient::post(const QString& path, const QJsonObject& body) {
    QNetworkRequest req = request(path);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return wait(m_network.post(req, QJsonDocument(body).toJson(QJsonDocument::Compact)));
}

ServiceReply ServiceClient::remove(const QString& path) {
    return wait(m_network.deleteResource(request(path)));
}

std::optional<QString> ServiceClient::lineOrFirst(const QString& line, QTextStream& err) {
    if (!line.isEmpty())
        return line;
    const ServiceReply lines = get(QStringLiteral("/api/v1/lines"));
    const QJsonArray list = QJsonDocument::fromJson(lines.body).array();
    // A 200 with an empty list prints its own message; any other status prints the reply's error.
    if (lines.status != 200 || list.isEmpty()) {
        err << (lines.status == 200 ? QStringLiteral("captiond 没有线路") : lines.error()) << Qt::endl;
        return std::nullopt;
    }
    // An entry without a string "name" yields an empty QString, not nullopt.
    return list.first().toObject().value(QStringLiteral("name")).toString();
}

ServiceReply ServiceClient::wait(QNetworkReply* reply) {
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Blocks the caller until finished, while other events keep being processed.
    loop.exec();
    ServiceReply answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    // Status 0 means the reply carried no HTTP status, so no answer arrived.
    if (answer.status == 0)
        answer.networkError =
            QStringLiteral("无法连接 captiond（%1）：%2").arg(m_base.toString(), reply->errorString());
    reply->deleteLater();
    return answer;
}

} // namespace cdesk
