/*
 * Drives libmosquitto's non-blocking calls from the Qt event loop. connectToBroker builds a fresh
 * handle from the settings and calls attempt, which connects at once for a literal address or
 * after an asynchronous host lookup. Socket notifiers feed the library's read and write loops, and
 * a one-second timer runs its misc loop; each of these calls ends in sync. sync follows a changed
 * socket, enables write notification only while the library has output, and treats a vanished
 * socket as a drop. dropped reports the reason and schedules a retry with a doubling, capped
 * delay; a successful connect resets the delay and resubscribes every remembered topic.
 */
#include "mqttclient.h"

#include <QHostAddress>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <mosquitto.h>

namespace cdesk::fleet {

namespace {

// libmosquitto wants one init and one cleanup per process, whatever the number of clients.
struct LibraryGuard {
    LibraryGuard() { mosquitto_lib_init(); }
    ~LibraryGuard() { mosquitto_lib_cleanup(); }
};

void initLibrary() {
    static LibraryGuard guard;
}

QString seconds(int ms) {
    // Rounds up to whole seconds: 1 and 1000 ms give "1", 1001 ms gives "2".
    return QString::number((ms + 999) / 1000);
}

QString reasonText(int code, int savedErrno) {
    switch (code) {
    case MOSQ_ERR_SUCCESS:
        return QStringLiteral("主动断开");
    case MOSQ_ERR_CONN_LOST:
        return QStringLiteral("连接中断");
    case MOSQ_ERR_KEEPALIVE:
        return QStringLiteral("代理无响应（心跳超时）");
    case MOSQ_ERR_NO_CONN:
        return QStringLiteral("没有连接");
    case MOSQ_ERR_EAI:
        return QStringLiteral("找不到该主机");
    case MOSQ_ERR_TLS:
        return QStringLiteral("TLS 握手失败");
    case MOSQ_ERR_ERRNO:
        // savedErrno is taken right after the failing call, since later calls may change errno.
        if (savedErrno == ECONNREFUSED)
            return QStringLiteral("连接被拒绝，代理可能没有运行");
        return QString::fromLocal8Bit(std::strerror(savedErrno));
    default:
        return QString::fromUtf8(mosquitto_strerror(code));
    }
}

} // namespace

MqttClient::MqttClient(QObject* parent)
    : QObject(parent) {
    initLibrary();
    // Once a second, housekeeping drives keepalive pings and the extra TLS read.
    m_housekeeping.setInterval(1000);
    connect(&m_housekeeping, &QTimer::timeout, this, &MqttClient::housekeeping);
    // Single-shot: each drop starts exactly one pending retry.
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &MqttClient::attempt);
}

MqttClient::~MqttClient() {
    unwatchSocket();
    if (m_handle)
        mosquitto_destroy(m_handle);
}

void MqttClient::setSettings(const Settings& settings) {
    m_settings = settings;
}

QString MqttClient::brokerName() const {
    return m_url.display();
}

bool MqttClient::connectToBroker() {
    // Tears down every trace of an earlier connection first, so calling this again starts over
    // cleanly.
    m_retry.stop();
    abortLookup();
    unwatchSocket();
    if (m_handle) {
        mosquitto_destroy(m_handle);
        m_handle = nullptr;
    }
    m_state = State::Idle;
    const std::optional<BrokerUrl> url = BrokerUrl::parse(m_settings.brokerUrl);
    if (!url) {
        emit failed(BrokerUrl::invalidMessage(m_settings.brokerUrl));
        return false;
    }
    m_url = *url;
    if (!setUpHandle())
        return false;
    // The retry delay starts again from its first value for each new connection.
    m_retryMs = kFirstRetryMs;
    m_housekeeping.start();
    attempt();
    return true;
}

bool MqttClient::setUpHandle() {
    const auto refuse = [this](const QString& text) {
        if (m_handle) {
            mosquitto_destroy(m_handle);
            m_handle = nullptr;
        }
        emit failed(QStringLiteral("MQTT 代理 %1：%2").arg(brokerName(), text));
        return false;
    };
    // A persistent session cannot work without a client identifier, so it is refused here with a
    // message that names the cause.
    if (m_settings.clientId.isEmpty() && !m_settings.cleanSession)
        return refuse(QStringLiteral("持久会话需要客户端标识"));
    const QByteArray id = m_settings.clientId.toUtf8();
    // An empty identifier passes null so the library picks one; this becomes the user data that
    // the static callbacks cast back to the client.
    m_handle = mosquitto_new(id.isEmpty() ? nullptr : id.constData(), m_settings.cleanSession, this);
    if (!m_handle)
        return refuse(QStringLiteral("无法创建客户端"));
    mosquitto_int_option(m_handle, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_int_option(m_handle, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_connect_callback_set(m_handle, &MqttClient::onConnect);
    mosquitto_disconnect_callback_set(m_handle, &MqttClient::onDisconnect);
    mosquitto_message_callback_set(m_handle, &MqttClient::onMessage);
    if (!m_settings.username.isEmpty()) {
        const QByteArray user = m_settings.username.toUtf8();
        const QByteArray password = m_settings.password.toUtf8();
        if (mosquitto_username_pw_set(m_handle, user.constData(),
                                      password.isEmpty() ? nullptr : password.constData()) !=
            MOSQ_ERR_SUCCESS)
            return refuse(QStringLiteral("用户名无效"));
    }
    if (!m_settings.willTopic.isEmpty()) {
        const QByteArray topic = m_settings.willTopic.toUtf8();
        if (mosquitto_will_set(m_handle, topic.constData(), int(m_settings.willPayload.size()),
                               m_settings.willPayload.constData(), 1,
                               m_settings.willRetained) != MOSQ_ERR_SUCCESS)
            return refuse(QStringLiteral("遗嘱主题无效：%1").arg(m_settings.willTopic));
    }
    if (m_url.tls) {
        const QByteArray ca = m_settings.caFile.toLocal8Bit();
        const QByteArray cert = m_settings.certFile.toLocal8Bit();
        const QByteArray key = m_settings.keyFile.toLocal8Bit();
        // Without a CA file, the system certificate directory is used as the CA path instead.
        const int code = mosquitto_tls_set(
            m_handle, ca.isEmpty() ? nullptr : ca.constData(), ca.isEmpty() ? "/etc/ssl/certs" : nullptr,
            cert.isEmpty() ? nullptr : cert.constData(), key.isEmpty() ? nullptr : key.constData(), nullptr);
        if (code != MOSQ_ERR_SUCCESS)
            return refuse(QStringLiteral("无法使用 TLS 证书或密钥：%1")
                              .arg(QString::fromUtf8(mosquitto_strerror(code))));
    }
    return true;
}

void MqttClient::attempt() {
    if (!m_handle)
        return;
    // Cleared so that a refusal from an earlier attempt is not reported for this one.
    m_refusal.clear();
    m_state = State::Connecting;
    // The library looks a host name up itself and blocks while it does. Our own lookup first, off
    // this thread, keeps a dead name server from stalling the event loop at every attempt; the
    // library's own lookup then finds the answer fresh. TLS still checks the certificate against
    // the name.
    if (QHostAddress().setAddress(m_url.host)) {
        connectNow();
        return;
    }
    m_lookupId = QHostInfo::lookupHost(m_url.host, this, &MqttClient::hostLookedUp);
}

void MqttClient::hostLookedUp(const QHostInfo& info) {
    // Ignores results of an aborted or superseded lookup, and any that arrive after a drop or
    // disconnect has changed the state.
    if (info.lookupId() != m_lookupId || m_state != State::Connecting)
        return;
    m_lookupId = -1;
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        // A failed lookup goes through dropped like a failed connect, so it is retried too.
        dropped(reasonText(MOSQ_ERR_EAI, 0));
        return;
    }
    connectNow();
}

void MqttClient::connectNow() {
    const QByteArray host = m_url.host.toUtf8();
    // Cleared so that a stale errno from earlier work never ends up in the message.
    errno = 0;
    const int code =
        mosquitto_connect_async(m_handle, host.constData(), m_url.port, m_settings.keepAliveSeconds);
    const int savedErrno = errno;
    if (code != MOSQ_ERR_SUCCESS) {
        dropped(reasonText(code, savedErrno));
        return;
    }
    // sync starts watching the new socket and enables write notification while the CONNECT packet
    // is pending.
    sync(code);
}

void MqttClient::abortLookup() {
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
    m_lookupId = -1;
}

void MqttClient::disconnectFromBroker() {
    m_retry.stop();
    abortLookup();
    m_housekeeping.stop();
    // Read before the state goes to Idle; only a session that was actually connected gets the
    // goodbye and the disconnected signal.
    const bool wasConnected = m_state == State::Connected;
    m_state = State::Idle;
    unwatchSocket();
    if (m_handle) {
        if (wasConnected)
            mosquitto_disconnect(m_handle); // writes the goodbye at once and closes the socket
        mosquitto_destroy(m_handle);
        m_handle = nullptr;
    }
    if (wasConnected)
        emit disconnected(reasonText(MOSQ_ERR_SUCCESS, 0));
}

void MqttClient::subscribe(const QString& topic) {
    // Remembered even while offline, without duplicates, so that onConnect subscribes it again
    // after every connection.
    if (!m_topics.contains(topic))
        m_topics.append(topic);
    if (m_state != State::Connected)
        return;
    const QByteArray bytes = topic.toUtf8();
    sync(mosquitto_subscribe(m_handle, nullptr, bytes.constData(), 1));
}

bool MqttClient::publish(const QString& topic, const QByteArray& payload, int qos, bool retained) {
    if (m_state != State::Connected)
        return false;
    const QByteArray bytes = topic.toUtf8();
    const int code = mosquitto_publish(m_handle, nullptr, bytes.constData(), int(payload.size()),
                                       payload.constData(), qos, retained);
    sync(code);
    // The state is checked again because sync may have dropped the connection while handling the
    // publish.
    return code == MOSQ_ERR_SUCCESS && m_state == State::Connected;
}

void MqttClient::onConnect(mosquitto*, void* self, int code) {
    auto* client = static_cast<MqttClient*>(self);
    if (code != 0) {
        const QString name = client->brokerName();
        switch (code) {
        // CONNACK codes 4 and 5 mean a bad user name or password and not authorized, 2 a rejected
        // identifier, and 3 a server unavailable.
        case 4:
        case 5:
            client->m_refusal =
                QStringLiteral("MQTT 代理 %1 拒绝登录：用户名或密码错误，或该用户无权连接").arg(name);
            break;
        case 2:
            client->m_refusal =
                QStringLiteral("MQTT 代理 %1 拒绝了客户端标识 %2").arg(name, client->m_settings.clientId);
            break;
        case 3:
            client->m_refusal = QStringLiteral("MQTT 代理 %1 暂不可用").arg(name);
            break;
        default:
            client->m_refusal = QStringLiteral("MQTT 代理 %1 拒绝连接：%2")
                                    .arg(name, QString::fromUtf8(mosquitto_connack_string(code)));
            break;
        }
        return; // the library closes the socket next; dropped() reports and retries
    }
    // Only a successful CONNACK makes the state Connected; this is where the retry delay resets
    // and the subscriptions are restored.
    client->m_state = State::Connected;
    client->m_retryMs = kFirstRetryMs;
    for (const QString& topic : std::as_const(client->m_topics)) {
        const QByteArray bytes = topic.toUtf8();
        mosquitto_subscribe(client->m_handle, nullptr, bytes.constData(), 1);
    }
    emit client->connected();
}

void MqttClient::onDisconnect(mosquitto*, void* self, int code) {
    // Only records the code; sync uses it as the reason when the socket is gone but the call that
    // noticed it succeeded.
    static_cast<MqttClient*>(self)->m_lastCode = code;
}

void MqttClient::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* client = static_cast<MqttClient*>(self);
    // Topic and payload are copied into Qt types before the signal, so receivers do not hold the
    // library's message memory.
    emit client->messageReceived(QString::fromUtf8(message->topic),
                                 QByteArray(static_cast<const char*>(message->payload), message->payloadlen));
}

void MqttClient::readReady() {
    if (m_handle)
        sync(mosquitto_loop_read(m_handle, 1));
}

void MqttClient::writeReady() {
    if (m_handle)
        sync(mosquitto_loop_write(m_handle, 1));
}

void MqttClient::housekeeping() {
    // Nothing runs before a socket exists or after a drop, since unwatchSocket resets m_socket to
    // -1.
    if (!m_handle || m_socket < 0)
        return;
    int code = mosquitto_loop_misc(m_handle);
    // TLS may hold decrypted bytes the socket no longer signals; a read that finds none is cheap.
    if (code == MOSQ_ERR_SUCCESS && m_url.tls && mosquitto_socket(m_handle) >= 0)
        code = mosquitto_loop_read(m_handle, 1);
    sync(code);
}

void MqttClient::sync(int code) {
    // In Idle and Waiting the code is ignored, so library calls made after a drop or disconnect
    // cannot cause a second drop.
    if (!m_handle || m_state == State::Idle || m_state == State::Waiting)
        return;
    const int socket = mosquitto_socket(m_handle);
    if (socket < 0) {
        // The reason is the failing call's own code, or, when that call succeeded, the code the
        // disconnect callback recorded.
        dropped(reasonText(code != MOSQ_ERR_SUCCESS ? code : m_lastCode, errno));
        return;
    }
    if (socket != m_socket) {
        unwatchSocket();
        m_socket = socket;
        watchSocket();
    }
    // Write notification stays on only while output is pending; a writable socket would otherwise
    // fire without end.
    m_writeNotifier->setEnabled(mosquitto_want_write(m_handle));
}

void MqttClient::watchSocket() {
    m_readNotifier = new QSocketNotifier(m_socket, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &MqttClient::readReady);
    m_writeNotifier = new QSocketNotifier(m_socket, QSocketNotifier::Write, this);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &MqttClient::writeReady);
}

void MqttClient::unwatchSocket() {
    // Disabled at once, since the library may reuse the descriptor number for its next socket;
    // deleted later, since this may run inside the notifier's own signal.
    for (QSocketNotifier* notifier : {m_readNotifier, m_writeNotifier}) {
        if (!notifier)
            continue;
        notifier->setEnabled(false);
        // Disconnected so that an activation already queued cannot reach readReady or writeReady.
        notifier->disconnect(this);
        notifier->deleteLater();
    }
    m_readNotifier = nullptr;
    m_writeNotifier = nullptr;
    m_socket = -1;
}

void MqttClient::dropped(const QString& why) {
    unwatchSocket();
    const bool wasConnected = m_state == State::Connected;
    // The refusal and the delay are captured before scheduleRetry doubles m_retryMs, so the
    // message names the wait that is actually set: a delay of 2000 ms reads "2 秒后重试" while the
    // next one becomes 4000.
    const QString refusal = m_refusal;
    const int delay = m_retryMs;
    scheduleRetry();
    const QString retry = QStringLiteral("，%1 秒后重试").arg(seconds(delay));
    // A broker refusal recorded by onConnect takes precedence over the socket-level reason.
    if (!refusal.isEmpty())
        emit failed(refusal + retry);
    else if (wasConnected)
        emit disconnected(QStringLiteral("与 MQTT 代理 %1 的连接断开：%2").arg(brokerName(), why) + retry);
    else
        emit failed(QStringLiteral("无法连接 MQTT 代理 %1：%2").arg(brokerName(), why) + retry);
}

void MqttClient::scheduleRetry() {
    m_state = State::Waiting;
    m_retry.start(m_retryMs);
    // Each retry doubles the delay for the next one, and kLastRetryMs caps it.
    m_retryMs = std::min(m_retryMs * 2, kLastRetryMs);
}

} // namespace cdesk::fleet
