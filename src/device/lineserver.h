#pragma once

#include "device/captionline.h"
#include "device/hostoutput.h"

#include <QHash>
#include <QString>
#include <deque>

namespace cdesk::device {

// Runs a virtual line on a real endpoint: the master side of a pseudo-terminal (the host opens
// the slave like any serial port, and its speed is read from the terminal settings) or a TCP
// port on 127.0.0.1 (an Ethernet serial server at a fixed speed). One thread, one poll loop.
class LineServer {
public:
    struct Options {
        bool tcp = false;
        int tcpPort = 0;       // 0: any free port
        QString linkPath;      // pty: a symlink to the slave
        int hostBaud = 115200; // the pty's speed until the host sets one; the TCP bridge's speed
        QString statePath;     // JSON after every frame
        QString renderDir;     // a PNG per channel after every frame that changed it
    };

    LineServer(const LineOptions& line, const Options& options);
    ~LineServer();

    // Opens the endpoint; returns the slave path or the port number as text, or an empty text
    // with the reason in error.
    QString start(QString* error);
    // Serves until stop() (from a signal handler) or "quit" on standard input. Standard input
    // also takes "fault NAME" lines (see LineFaults::apply).
    int run();
    static void stop();

    CaptionLine& line() { return m_line; }

private:
    int currentHostBaud() const;
    void readHost(qint64 nowMs);
    void deliverDue(qint64 nowMs);
    void schedule(const QList<LineReply>& replies);
    void afterFrames();
    void handleCommand(const QByteArray& text);
    void closeClient();
    int hostFd() const;

    CaptionLine m_line;
    Options m_options;
    int m_master = -1;
    int m_slaveHold = -1;
    int m_listen = -1;
    int m_client = -1;
    QString m_slavePath;
    std::deque<LineReply> m_replies;
    HostOutput m_output; // answers the host has not taken yet
    double m_credit = 0; // bytes the wire lets through now (wire time)
    qint64 m_creditMs = 0;
    qint64 m_framesSeen = 0;
    QHash<int, quint64> m_rendered; // channel address → revision last drawn
    QByteArray m_stdinBuffer;
    bool m_stdinOpen = true;
};

} // namespace cdesk::device
