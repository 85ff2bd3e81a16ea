#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace cdesk {

class Clock;
class Operator;
class SerialPort;
class SettingsStore;
class SerialLink;

// Held by one device operation from its start to its end. While it lives, other device
// operations are refused silently (the drain waits let clicks through). Its end closes a port
// that an early exit left open.
class OperationScope {
public:
    explicit OperationScope(SerialLink* link)
        : m_link(link) {}
    OperationScope(OperationScope&& other) noexcept
        : m_link(std::exchange(other.m_link, nullptr)) {}
    OperationScope& operator=(OperationScope&&) = delete;
    ~OperationScope();

private:
    SerialLink* m_link = nullptr;
};

// The one serial connection: port choice, speed, open/close discipline, paced writes, replies
// and the status box. Every device operation goes through it.
class SerialLink : public QObject {
    Q_OBJECT
public:
    static const QStringList& portEntries();  // "关闭", "COM1" … "COM12"
    static const QStringList& speedEntries(); // "1200" … "115200"
    static constexpr int kDefaultPortIndex = 1;
    static constexpr int kDefaultSpeedIndex = 7;

    SerialLink(SerialPort& port, Clock& clock, Operator& op, SettingsStore& store, QObject* parent = nullptr);

    SerialPort& port() { return m_port; }
    Clock& clock() { return m_clock; }
    Operator& op() { return m_operator; }
    SettingsStore& store() { return m_store; }

    int portIndex() const { return m_portIndex; }
    int speedIndex() const { return m_speedIndex; }
    QString settings() const { return m_settings; }
    QString portName() const; // the port list text, or the target given for this run
    QString portLabel() const { return m_portLabel; }
    // Where the chosen port leads ("/dev/ttyUSB0", "tcp://…", "sim:").
    QString portTarget() const;

    // While the secondary window is up (startup), port and speed choices send and open nothing.
    void setSecondaryWindowVisible(bool visible) { m_secondaryVisible = visible; }
    bool secondaryWindowVisible() const { return m_secondaryVisible; }

    // For one run of the command line: use this port without storing it. A COMn target takes
    // that port number; any other target is used as it stands.
    void usePortForThisRun(const QString& target);
    // For one run: use this speed without storing it.
    void useSpeedForThisRun(int speedIndex);

    // Startup: the settings string, the stored port and speed (created with their defaults
    // when missing).
    void startupConfigure();
    // End of startup: open and close the chosen port once, so a missing or busy port shows at once.
    void startupTestOpen();

    // False when the choice did not take (its message has been shown).
    bool selectPort(int index);
    bool changeLinkSpeed(int index);

    bool openPort();
    void closePort();
    int tryOpenPort();
    void showPortError(int code, const QString& fallback = {});

    bool sendBytes(const QByteArray& bytes);
    bool waitOutputDrained();
    QString readReply(int n, qint64 timeoutMs);
    std::optional<QByteArray> readReplyBytes(int n, qint64 timeoutMs);

    void showStatus(const QString& text);
    void flashStatus(const QString& text, qint64 ms);
    void hideStatus();

    // Starts a device operation: nothing (and no message) while another one runs; the message
    // "串口关闭，先选择串口" when it needs the port and the port list stands at "关闭".
    std::optional<OperationScope> beginOperation(bool needsPort = true);
    bool busy() const { return m_busy; }

signals:
    void portIndexChanged(int index);
    void speedIndexChanged(int index);
    void portLabelChanged(const QString& label);

private:
    friend class OperationScope;
    void endOperation();
    void setPortLabel(const QString& label);
    void setPortIndex(int index);
    void setSpeedIndex(int index);
    QString labelText(int lineBreaks) const;
    qint64 drainTimeoutMs(int pendingBytes) const;

    SerialPort& m_port;
    Clock& m_clock;
    Operator& m_operator;
    SettingsStore& m_store;

    int m_portIndex = kDefaultPortIndex;
    int m_speedIndex = kDefaultSpeedIndex;
    QString m_settings = QStringLiteral("115200,N,8,1");
    QString m_portLabel;
    QString m_runTarget; // set by usePortForThisRun for a target that is no COMn
    bool m_portForThisRun = false;
    bool m_secondaryVisible = false;
    bool m_busy = false;
};

// Bytes as two upper-case hex digits each, no separator ("05AB10").
QString toReplyText(const QByteArray& bytes);

} // namespace cdesk
