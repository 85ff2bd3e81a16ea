#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace cdesk::service {

// One line the service owns, as the config file names it.
struct LineConfig {
    QString name;
    QString port;  // any form captionctl's --port takes; empty: the folder's stored port
    QString speed; // a speed list entry ("115200"); empty: the folder's stored speed
    QString home;  // an absolute path; empty: lines/NAME in the settings folder

    // The line's own settings folder.
    QString lineFolder(const QString& settingsFolder) const;
    // The speed's index in the speed list, or -1 for the folder's stored speed.
    int speedIndex() const;
};

struct ListenAddress {
    QString host; // an IPv4 address, "localhost", or an IPv6 address without its brackets
    quint16 port = 0;
};

// The [fleet] section: how this site joins the fleet through an MQTT broker. The password never
// stands in the file itself; it comes from a file or an environment variable when the file is read.
struct FleetConfig {
    QString broker;                            // mqtt://HOST:PORT or mqtts://HOST:PORT, checked by BrokerUrl
    QString site;                              // a topic level: letters, digits, - and _
    QStringList groups;                        // the same, in file order
    QString role = QStringLiteral("operator"); // viewer, operator or engineer
    QString username;
    QString passwordFile; // an absolute path, or empty
    QString passwordEnv;  // an environment variable's name, or empty
    QString ca;           // absolute paths, or empty
    QString cert;
    QString key;
    QString password; // filled in by ServiceConfig::read(), never by parse()

    static const QStringList& roles();
};

struct LoadedConfig;

// captiond.ini: where the service listens and which lines it owns. Its own strict reader, so
// that every mistake in the file is named with its line number instead of being ignored.
struct ServiceConfig {
    static constexpr auto kFileName = "captiond.ini";
    static constexpr quint16 kDefaultListenPort = 8750;

    QString listenHost = QStringLiteral("127.0.0.1");
    quint16 listenPort = kDefaultListenPort;
    QList<LineConfig> lines;          // in file order
    bool fromFile = false;            // false: there was no file and the one line is defaultLine()
    std::optional<FleetConfig> fleet; // none: the site is not part of a fleet

    // True when only this machine can reach the listen address.
    bool listensOnLoopbackOnly() const;

    // A missing file is no error: the service then runs the folder itself as the line "default".
    static LoadedConfig read(const QString& path, const QString& settingsFolder);
    // The file's bytes; fileName is what the error texts call the file. Reads no other file and no
    // environment: the fleet password is left to read().
    static LoadedConfig parse(const QByteArray& bytes, const QString& fileName);
    // Fills in fleet->password from its file or variable; an error text when it cannot.
    static QString loadFleetPassword(FleetConfig& fleet, const QString& fileName);

    // The line of a folder without a config file: its stored port and speed, the folder itself.
    static LineConfig defaultLine(const QString& settingsFolder);
    // HOST:PORT as --listen and the file's "listen" take it; --listen may ask for any free port
    // with 0 (the log names the one taken).
    static std::optional<ListenAddress> parseListen(const QString& text, bool anyFreePort = false);
};

struct LoadedConfig {
    std::optional<ServiceConfig> config;
    QString error; // names the file and, where one is at fault, the line
};

} // namespace cdesk::service
