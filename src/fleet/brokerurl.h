#pragma once

#include <QString>
#include <optional>

namespace cdesk::fleet {

// mqtt://HOST:PORT or mqtts://HOST:PORT, the form the [fleet] section and the MQTT client take.
// No user name or password in the address: those have keys of their own, so a password never
// ends up in a text that gets logged.
struct BrokerUrl {
    QString host;
    quint16 port = 0;
    bool tls = false;

    // HOST:PORT, as messages name the broker.
    QString display() const;

    static std::optional<BrokerUrl> parse(const QString& text);
    // The message for a text parse() refuses; it repeats the text only when it cannot hold a
    // password.
    static QString invalidMessage(const QString& text);
};

} // namespace cdesk::fleet
