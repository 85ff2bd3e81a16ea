#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace cdesk {

class SettingsStore;

// Which port and which speed the link uses: the list entries, the stored choice ("COM.TXT",
// "BTL.TXT"), the overrides of one command line run, and where a port number leads. It opens
// nothing: choosing a port or a speed with the devices' involvement is done by the operations in
// portselection.h and linkspeed.h.
class PortChoice : public QObject {
    Q_OBJECT
public:
    static const QStringList& portEntries();  // "关闭", "COM1" … "COM12"
    static const QStringList& speedEntries(); // "1200" … "115200"
    // The port settings of a list speed: "9600,N,8,1".
    static QString settingsAt(int speedIndex);
    static constexpr int kDefaultPortIndex = 1;
    static constexpr int kDefaultSpeedIndex = 7;

    explicit PortChoice(SettingsStore& store, QObject* parent = nullptr);

    SettingsStore& store() { return m_store; }

    int portIndex() const { return m_portIndex; }
    int speedIndex() const { return m_speedIndex; }
    bool isClosed() const { return m_portIndex <= 0; }
    // The settings string of the next open, e.g. "115200,N,8,1".
    QString settings() const { return m_settings; }
    // The port list text, or the target given for this run.
    QString portName() const;
    // Where the chosen port leads ("/dev/ttyUSB0", "tcp://…", "sim:"); empty for "关闭".
    QString portTarget() const;
    // True when the port was given for this run only: it is never stored, not even as "关闭".
    bool portForThisRun() const { return m_portForThisRun; }
    // The last choice shown was a speed, not a port (the window's label then sets the speed apart).
    bool speedChosenLast() const { return m_speedChosenLast; }

    // While held, port and speed choices only show the choice: they open and send nothing (while
    // the stored choices are restored, and while the window's secondary window is up).
    void setOpensHeld(bool held) { m_opensHeld = held; }
    bool opensHeld() const { return m_opensHeld; }

    // For one run of the command line: use this port without storing it. A COMn target takes
    // that port number; any other target is used as it stands.
    void usePortForThisRun(const QString& target);
    // For one run: use this speed without storing it.
    void useSpeedForThisRun(int speedIndex);

    // The list entry (and label) without storing anything.
    void showPort(int index);
    // The list entry, stored in "COM.TXT"; false when the file could not be written.
    bool choosePort(int index);
    // After the chosen port turned out missing: "关闭", stored unless the port is for this run.
    void fallBackToClosed();

    // What a failed choice goes back to.
    struct Snapshot {
        int portIndex = kDefaultPortIndex;
        int speedIndex = kDefaultSpeedIndex;
        QString runTarget;
        bool speedChosenLast = false;
    };
    Snapshot snapshot() const;
    void restore(const Snapshot& snapshot);

    // The speed list entry, before the devices have been told; chosen: shown as the last choice.
    void showSpeed(int index, bool chosen = true);
    // The speed now in use on the line: the next open uses it.
    void useSpeed(int index);
    bool storeSpeed(int index);

    // Startup: the settings string and the stored port and speed indexes (the files are created
    // with their defaults when missing). A stored value that names no entry gives the default
    // and leaves the operator's file alone.
    struct Stored {
        int portIndex = kDefaultPortIndex;
        bool portIsStored = false; // false: the file names no port; the default is only shown
        int speedIndex = kDefaultSpeedIndex;
    };
    Stored restoreStored();

signals:
    void portIndexChanged(int index);
    void speedIndexChanged(int index);
    // Anything the port label shows has changed.
    void changed();

private:
    void setPortIndex(int index);
    void setSpeedIndex(int index);
    void setSpeedChosenLast(bool chosen);

    SettingsStore& m_store;
    int m_portIndex = kDefaultPortIndex;
    int m_speedIndex = kDefaultSpeedIndex;
    QString m_settings;
    QString m_runTarget; // set by usePortForThisRun for a target that is no COMn
    bool m_portForThisRun = false;
    bool m_opensHeld = false;
    bool m_speedChosenLast = false;
};

} // namespace cdesk
