// The MQTT client against a real mosquitto on loopback: delivery, the persistent session, the
// will, a broker restart, and the messages for a refused login and an unreachable broker.
#include "fleet/mqttclient.h"
#include "mosquittoprocess.h"
#include "support/programs.h"

#include <QTcpServer>
#include <gtest/gtest.h>
#include <memory>

namespace cdesk::service {
using fleet::MqttClient;
namespace {

using test::waitUntil;

std::unique_ptr<MqttClient> makeClient() {
    test::ensureCoreApplication(); // its timers need one, also in a test without a broker
    return std::make_unique<MqttClient>();
}

// A client with everything it says written down.
struct Client {
    // The member initializer runs before the constructor body, so client exists when setSettings
    // and the connects use it.
    std::unique_ptr<MqttClient> client = makeClient();
    int connects = 0;
    QStringList disconnects;
    QStringList failures;
    QList<std::pair<QString, QByteArray>> messages;

    // Each handler captures this, so a Client must stay where it was made; every signal from its
    // MqttClient lands in the lists below.
    explicit Client(MqttClient::Settings settings) {
        client->setSettings(settings);
        QObject::connect(client.get(), &MqttClient::connected, [this] { ++connects; });
        QObject::connect(client.get(), &MqttClient::disconnected,
                         [this](const QString& why) { disconnects.append(why); });
        QObject::connect(client.get(), &MqttClient::failed,
                         [this](const QString& text) { failures.append(text); });
        QObject::connect(client.get(), &MqttClient::messageReceived,
                         [this](const QString& topic, const QByteArray& payload) {
                             messages.append({topic, payload});
                         });
    }
    // Fails at once when connectToBroker refuses the settings; otherwise waits up to waitUntil's
    // default 15 s for isConnected().
    bool connectAndWait() {
        return client->connectToBroker() && waitUntil([this] { return client->isConnected(); });
    }
    // An exact match on topic and payload; the order and number of other messages do not matter.
    bool received(const QString& topic, const QByteArray& payload) const {
        return messages.contains(std::pair{topic, payload});
    }
};

// Only the URL and the client id are set; every other setting keeps MqttClient's default.
MqttClient::Settings settingsFor(const test::MosquittoProcess& broker, const QString& id) {
    MqttClient::Settings settings;
    settings.brokerUrl = broker.url();
    settings.clientId = id;
    return settings;
}

class MqttClientTest : public ::testing::Test {
protected:
    // Each fixture test gets a fresh broker with a new folder and port; a failed start prints the
    // broker log, and gtest then skips the test body.
    void SetUp() override { ASSERT_TRUE(m_broker.start()) << m_broker.log().toStdString(); }
    test::MosquittoProcess m_broker;
};

TEST_F(MqttClientTest, AQosOneMessageGoesFromOneClientToAnother) {
    Client receiver(settingsFor(m_broker, QStringLiteral("receiver")));
    // The sender names the broker by host name (from /etc/hosts), which is looked up first.
    MqttClient::Settings byName = settingsFor(m_broker, QStringLiteral("sender"));
    byName.brokerUrl = QStringLiteral("mqtt://localhost:%1").arg(m_broker.port());
    Client sender(byName);
    // publish must answer false while no connection exists.
    EXPECT_FALSE(sender.client->publish(QStringLiteral("t/a"), "too early")) << "not connected yet";
    // The subscription is registered while still disconnected; the sender connects only after the
    // receiver is connected.
    receiver.client->subscribe(QStringLiteral("t/#"));
    ASSERT_TRUE(receiver.connectAndWait()) << receiver.failures.join(u'\n').toStdString();
    ASSERT_TRUE(sender.connectAndWait()) << sender.failures.join(u'\n').toStdString();
    // The subscription is sent on connect; a retained message finds it whenever it lands.
    ASSERT_TRUE(sender.client->publish(QStringLiteral("t/a"), "{\"n\":1}", 1, true));
    ASSERT_TRUE(waitUntil([&] { return receiver.received(QStringLiteral("t/a"), "{\"n\":1}"); }));
    // A UTF-8 payload checks that the bytes arrive unchanged.
    ASSERT_TRUE(sender.client->publish(QStringLiteral("t/b"), "二"));
    ASSERT_TRUE(waitUntil([&] { return receiver.received(QStringLiteral("t/b"), "二"); }));
    // Exactly two: the retained message is not delivered a second time, and nothing else arrives
    // on t/#.
    EXPECT_EQ(receiver.messages.size(), 2);
    EXPECT_TRUE(receiver.failures.isEmpty() && sender.failures.isEmpty());
}

TEST_F(MqttClientTest, AMessageSentWhileAPersistentClientWasAwayArrivesWhenItComesBack) {
    {
        Client site(settingsFor(m_broker, QStringLiteral("site-a")));
        site.client->subscribe(QStringLiteral("jobs"));
        ASSERT_TRUE(site.connectAndWait());
        Client ready(settingsFor(m_broker, QStringLiteral("ready")));
        ASSERT_TRUE(ready.connectAndWait());
        ASSERT_TRUE(ready.client->publish(QStringLiteral("jobs"), "before"));
        ASSERT_TRUE(waitUntil([&] { return site.received(QStringLiteral("jobs"), "before"); }));
        site.client->disconnectFromBroker();
        // isConnected turns false as soon as disconnectFromBroker returns, without waiting for an
        // event.
        EXPECT_FALSE(site.client->isConnected());
    }
    // Both earlier clients were destroyed at the end of the block, so this message is published
    // while no site-a is connected.
    Client sender(settingsFor(m_broker, QStringLiteral("sender")));
    ASSERT_TRUE(sender.connectAndWait());
    ASSERT_TRUE(sender.client->publish(QStringLiteral("jobs"), "while away"));

    // A new client with the same id and no subscription of its own: the broker kept the session.
    Client back(settingsFor(m_broker, QStringLiteral("site-a")));
    ASSERT_TRUE(back.connectAndWait());
    ASSERT_TRUE(waitUntil([&] { return back.received(QStringLiteral("jobs"), "while away"); }));
    // The message seen before the disconnect must not come back with the kept session.
    EXPECT_FALSE(back.received(QStringLiteral("jobs"), "before")) << "delivered once only";
}

TEST_F(MqttClientTest, TheBrokerPublishesTheRetainedWillWhenAClientDropsAway) {
    Client watcher(settingsFor(m_broker, QStringLiteral("watcher")));
    watcher.client->subscribe(QStringLiteral("status/#"));
    ASSERT_TRUE(watcher.connectAndWait());
    {
        MqttClient::Settings settings = settingsFor(m_broker, QStringLiteral("site-b"));
        settings.willTopic = QStringLiteral("status/site-b");
        settings.willPayload = "offline";
        Client site(settings);
        ASSERT_TRUE(site.connectAndWait());
        ASSERT_TRUE(site.client->publish(QStringLiteral("status/site-b"), "online", 1, true));
        ASSERT_TRUE(waitUntil([&] { return watcher.received(QStringLiteral("status/site-b"), "online"); }));
    } // the socket closes with no goodbye, as when the process is killed
    ASSERT_TRUE(waitUntil([&] { return watcher.received(QStringLiteral("status/site-b"), "offline"); }));

    // A client that subscribes only after the drop still gets the status retained on that topic.
    Client later(settingsFor(m_broker, QStringLiteral("later")));
    later.client->subscribe(QStringLiteral("status/#"));
    ASSERT_TRUE(later.connectAndWait());
    ASSERT_TRUE(waitUntil([&] { return !later.messages.isEmpty(); }));
    // The first message must be "offline", the will having replaced the retained "online".
    EXPECT_EQ(later.messages.value(0), (std::pair{QStringLiteral("status/site-b"), QByteArray("offline")}));
}

TEST_F(MqttClientTest, AfterABrokerRestartTheClientReconnectsAndItsSubscriptionsWorkAgain) {
    // A clean session, so only the client's own renewal can bring the subscription back.
    MqttClient::Settings settings = settingsFor(m_broker, QStringLiteral("site-c"));
    settings.cleanSession = true;
    Client site(settings);
    site.client->subscribe(QStringLiteral("jobs"));
    ASSERT_TRUE(site.connectAndWait());

    // Stopping the broker under a connected client must produce a disconnected signal.
    ASSERT_TRUE(m_broker.stop());
    ASSERT_TRUE(waitUntil([&] { return !site.disconnects.isEmpty(); }));
    EXPECT_FALSE(site.client->isConnected());
    // Only the prefix naming host and port is compared, so any detail after it may vary.
    EXPECT_TRUE(site.disconnects.at(0).startsWith(
        QStringLiteral("与 MQTT 代理 127.0.0.1:%1 的连接断开：").arg(m_broker.port())))
        << site.disconnects.at(0).toStdString();
    // The restart uses the same port, since m_port is kept, so the client's URL still points at
    // the broker.
    ASSERT_TRUE(m_broker.start()) << m_broker.log().toStdString();
    // A longer wait than the default, leaving room for the client's retry delay.
    ASSERT_TRUE(waitUntil([&] { return site.client->isConnected(); }, 30000));
    // One connect before the stop and one after the restart.
    EXPECT_EQ(site.connects, 2);
    EXPECT_EQ(site.client->nextRetryMs(), MqttClient::kFirstRetryMs)
        << "a good connect starts the back-off afresh";

    // A fresh sender shows that the subscription was renewed on the new clean session.
    Client sender(settingsFor(m_broker, QStringLiteral("sender")));
    ASSERT_TRUE(sender.connectAndWait());
    ASSERT_TRUE(sender.client->publish(QStringLiteral("jobs"), "after the restart"));
    ASSERT_TRUE(waitUntil([&] { return site.received(QStringLiteral("jobs"), "after the restart"); }));
}

TEST(MqttClient, AWrongPasswordGetsAClearMessageAndTheClientKeepsTrying) {
    // A broker of its own, not the fixture's, because addUser has to run before start.
    test::MosquittoProcess broker;
    ASSERT_TRUE(broker.addUser(QStringLiteral("hall"), QStringLiteral("right-password")));
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();

    MqttClient::Settings settings = settingsFor(broker, QStringLiteral("hall"));
    settings.username = QStringLiteral("hall");
    settings.password = QStringLiteral("wrong-password");
    Client wrong(settings);
    ASSERT_TRUE(wrong.client->connectToBroker());
    // Two failures show that the client retried on its own after the refusal.
    ASSERT_TRUE(waitUntil([&] { return wrong.failures.size() >= 2; }));
    EXPECT_EQ(
        wrong.failures.at(0).toStdString(),
        QStringLiteral("MQTT 代理 127.0.0.1:%1 拒绝登录：用户名或密码错误，或该用户无权连接，1 秒后重试")
            .arg(broker.port())
            .toStdString());
    // The announced delay doubles: 1 s for the first retry, 2 s for the second.
    EXPECT_TRUE(wrong.failures.at(1).endsWith(QStringLiteral("，2 秒后重试")))
        << wrong.failures.at(1).toStdString();
    for (const QString& text : std::as_const(wrong.failures))
        EXPECT_FALSE(text.contains(QStringLiteral("password"))) << text.toStdString();
    EXPECT_EQ(wrong.connects, 0);
    EXPECT_FALSE(wrong.client->isConnected());

    settings.password = QStringLiteral("right-password");
    // A second client with the right password gets in while the wrong one may still be retrying.
    Client right(settings);
    ASSERT_TRUE(right.connectAndWait()) << right.failures.join(u'\n').toStdString();
    EXPECT_TRUE(right.failures.isEmpty());
}

TEST(MqttClient, OverTlsTheBrokerIsCheckedAgainstTheCa) {
    test::MosquittoProcess broker;
    ASSERT_TRUE(broker.enableTls()) << broker.log().toStdString();
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    ASSERT_TRUE(broker.url().startsWith(QStringLiteral("mqtts://")));

    MqttClient::Settings settings = settingsFor(broker, QStringLiteral("tls-receiver"));
    // The CA that signed the server certificate, so the handshake and the exchange below succeed.
    settings.caFile = broker.caFile();
    Client receiver(settings);
    receiver.client->subscribe(QStringLiteral("t"));
    ASSERT_TRUE(receiver.connectAndWait()) << receiver.failures.join(u'\n').toStdString();
    // Same settings with a new id, so the sender trusts the same CA.
    settings.clientId = QStringLiteral("tls-sender");
    Client sender(settings);
    ASSERT_TRUE(sender.connectAndWait()) << sender.failures.join(u'\n').toStdString();
    ASSERT_TRUE(sender.client->publish(QStringLiteral("t"), "sealed"));
    ASSERT_TRUE(waitUntil([&] { return receiver.received(QStringLiteral("t"), "sealed"); }));

    settings.clientId = QStringLiteral("tls-stranger");
    // A CA that did not sign the server certificate, so the handshake must fail and be named as a
    // TLS failure.
    settings.caFile = broker.strangerCaFile();
    Client stranger(settings);
    ASSERT_TRUE(stranger.client->connectToBroker());
    ASSERT_TRUE(waitUntil([&] { return !stranger.failures.isEmpty(); }));
    EXPECT_EQ(stranger.failures.at(0),
              QStringLiteral("无法连接 MQTT 代理 127.0.0.1:%1：TLS 握手失败，1 秒后重试").arg(broker.port()));
    EXPECT_EQ(stranger.connects, 0);
}

TEST(MqttClient, AnUnreachableBrokerOrABadAddressIsNamedClearly) {
    // The port of a listener that closes when the block ends, so nothing listens there afterwards
    // and connects are refused.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    MqttClient::Settings settings;
    settings.clientId = QStringLiteral("lonely");
    settings.brokerUrl = QStringLiteral("mqtt://127.0.0.1:%1").arg(closedPort);
    Client client(settings);
    ASSERT_TRUE(client.client->connectToBroker());
    ASSERT_TRUE(waitUntil([&] { return client.failures.size() >= 2; }));
    const QString expected =
        QStringLiteral("无法连接 MQTT 代理 127.0.0.1:%1：连接被拒绝，代理可能没有运行，%2 秒后重试");
    EXPECT_EQ(client.failures.at(0), expected.arg(QString::number(closedPort), QStringLiteral("1")));
    EXPECT_EQ(client.failures.at(1), expected.arg(QString::number(closedPort), QStringLiteral("2")));
    // After retries announced at 1 s and 2 s, the next delay is 4000 ms.
    EXPECT_EQ(client.client->nextRetryMs(), 4000);
    client.client->disconnectFromBroker();

    const struct {
        const char* url;
        const char* error;
    } bad[] = {
        {"tcp://127.0.0.1:1883",
         "MQTT 代理地址应为 mqtt://主机:端口 或 mqtts://主机:端口：tcp://127.0.0.1:1883"},
        {"mqtt://hall:pw@127.0.0.1:1883",
         "MQTT 代理地址应为 mqtt://主机:端口 或 mqtts://主机:端口（地址中不能含用户名或密码）"},
        {"mqtt://127.0.0.1:99999",
         "MQTT 代理地址应为 mqtt://主机:端口 或 mqtts://主机:端口：mqtt://127.0.0.1:99999"},
    };
    // Each bad address is refused inside connectToBroker itself: it returns false, and the single
    // failure text is already there with no waiting. The cases are a wrong scheme, a user and
    // password in the URL, and a port above 65535.
    for (const auto& c : bad) {
        settings.brokerUrl = QString::fromUtf8(c.url);
        Client refused(settings);
        EXPECT_FALSE(refused.client->connectToBroker()) << c.url;
        EXPECT_EQ(refused.failures, QStringList{QString::fromUtf8(c.error)}) << c.url;
    }

    settings.brokerUrl = QStringLiteral("mqtt://127.0.0.1:%1").arg(closedPort);
    // Without a client id and with the default session settings, which are not clean here, the
    // client refuses before connecting.
    settings.clientId.clear();
    Client anonymous(settings);
    EXPECT_FALSE(anonymous.client->connectToBroker());
    EXPECT_EQ(anonymous.failures,
              QStringList{QStringLiteral("MQTT 代理 127.0.0.1:%1：持久会话需要客户端标识").arg(closedPort)});
}

} // namespace
} // namespace cdesk::service
