#include "brokerurl.h"

#include <QRegularExpression>

namespace cdesk::fleet {

QString BrokerUrl::display() const {
    // A host containing a colon is an IPv6 address and gets its brackets back: ::1 with port 1883
    // gives "[::1]:1883".
    const QString format = host.contains(u':') ? QStringLiteral("[%1]:%2") : QStringLiteral("%1:%2");
    return format.arg(host, QString::number(port));
}

std::optional<BrokerUrl> BrokerUrl::parse(const QString& text) {
    // Host names and IPv4 addresses plain, IPv6 addresses in brackets; the port is required, and a
    // single trailing slash is the only path allowed.
    static const QRegularExpression kUrl(QStringLiteral(
        "^(mqtts?)://(?:([A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?)|\\[([0-9A-Fa-f:.]+)\\]):([0-9]{1,5})/"
        "?$"));
    const QRegularExpressionMatch match = kUrl.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // The pattern allows up to five digits, so 0 and 65536 to 99999 are refused here.
    const int port = match.captured(4).toInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    BrokerUrl url;
    url.tls = match.captured(1) == QStringLiteral("mqtts");
    // The bracketed capture holds the address when present; otherwise the plain host capture is
    // used.
    url.host = match.hasCaptured(3) && !match.captured(3).isEmpty() ? match.captured(3) : match.captured(2);
    url.port = static_cast<quint16>(port);
    return url;
}

QString BrokerUrl::invalidMessage(const QString& text) {
    // An '@' may carry user info or a password, so the text is withheld from the message.
    const QString shown = text.contains(u'@') ? QStringLiteral("（地址中不能含用户名或密码）")
                                              : QStringLiteral("：%1").arg(text);
    return QStringLiteral("MQTT 代理地址应为 mqtt://主机:端口 或 mqtts://主机:端口%1").arg(shown);
}

} // namespace cdesk::fleet
