#pragma once

#include "brokerurl.h"

#include <QByteArray>
#include <QHostInfo>
#include <QObject>
#include <QStringList>
#include <QTimer>

class QSocketNotifier;
struct mosquitto;
struct mosquitto_message;

namespace cdesk::fleet {

// A client of an MQTT broker through libmosquitto, driven by the event loop of the thread that
// made it: the library's socket is watched with socket notifiers and its housekeeping runs from a
// timer, so nothing ever blocks and no thread of the library's own runs. It keeps trying to reach
// the broker with growing back-off until disconnectFromBroker(), and renews its subscriptions after
// every reconnect.
class MqttClient : public QObject {
    Q_OBJECT
public:
    struct Settings {
        QString brokerUrl; // mqtt://HOST:PORT or mqtts://HOST:PORT
        QString caFile;    // mqtts: the CA to check the broker against; empty: the system's CAs
        QString certFile;  // mqtts: an optional client certificate and its key
        QString keyFile;
        QString username; // empty: no login
        QString password; // never logged and never put in a message
        QString clientId;
        // false: a persistent session, so QoS 1 messages wait at the broker while we are away.
        bool cleanSession = false;
        int keepAliveSeconds = 30;
        // Published by the broker (QoS 1) when we drop away without saying goodbye.
        QString willTopic; // empty: no will
        QByteArray willPayload;
        bool willRetained = true;
    };

    static constexpr int kFirstRetryMs = 1000;
    static constexpr int kLastRetryMs = 60000;

    explicit MqttClient(QObject* parent = nullptr);
    // Closes the connection without a goodbye, so the broker publishes the will. Slots of this
    // client's own signals run inside the library's calls: they delete it with deleteLater() only.
    ~MqttClient() override;

    // Takes effect at the next connectToBroker().
    void setSettings(const Settings& settings);
    const Settings& settings() const { return m_settings; }

    // Starts connecting and returns at once (a host name, unlike an address, is looked up before
    // that); false (and failed()) when the settings cannot work, for a bad broker address for one. Until
    // disconnectFromBroker() it reconnects by itself after a refused connect or a drop.
    bool connectToBroker();
    // Says goodbye to the broker (so no will) and stops reconnecting.
    void disconnectFromBroker();
    bool isConnected() const { return m_state == State::Connected; }

    // QoS 1; remembered and renewed after each reconnect.
    void subscribe(const QString& topic);
    // False when not connected or the library refuses the message.
    bool publish(const QString& topic, const QByteArray& payload, int qos = 1, bool retained = false);

    // The wait before the next attempt, for messages and tests.
    int nextRetryMs() const { return m_retryMs; }

signals:
    void connected();
    void disconnected(const QString& reason);
    void messageReceived(const QString& topic, const QByteArray& payload);
    void failed(const QString& text);

private:
    enum class State { Idle, Connecting, Connected, Waiting };

    static void onConnect(mosquitto* handle, void* self, int code);
    static void onDisconnect(mosquitto* handle, void* self, int code);
    static void onMessage(mosquitto* handle, void* self, const mosquitto_message* message);

    bool setUpHandle();
    void attempt();
    void hostLookedUp(const QHostInfo& info);
    void connectNow();
    void abortLookup();
    void readReady();
    void writeReady();
    void housekeeping();
    // After every call into the library: follows its socket and its wish to write.
    void sync(int code);
    void watchSocket();
    void unwatchSocket();
    void dropped(const QString& why);
    void scheduleRetry();
    QString brokerName() const;

    Settings m_settings;
    BrokerUrl m_url;
    mosquitto* m_handle = nullptr;
    State m_state = State::Idle;
    int m_socket = -1;
    int m_lookupId = -1; // the host name lookup under way
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QTimer m_housekeeping;
    QTimer m_retry;
    int m_retryMs = kFirstRetryMs;
    QStringList m_topics;
    QString m_refusal; // the broker's answer to the last connect, when it said no
    int m_lastCode = 0;
};

} // namespace cdesk::fleet
