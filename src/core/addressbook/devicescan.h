#pragma once

#include "edges/sendoutcome.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

namespace cdesk {

struct DeviceContext;

// PollDevice to one address: 5A 5B a 16 01 02. A device answers with its own address.
QByteArray pollDeviceFrame(int address);

// What a scan found.
struct ScanResult {
    SendOutcome outcome = SendOutcome::Refused;
    int selected = 0;        // ticked addresses the scan was to poll
    QList<int> connected;    // answered with their own address, in polling order
    QList<int> notConnected; // silent, late, too long or another address, in polling order
    bool cancelled = false;  // stopped between two addresses; the lists hold those polled
    QString report;          // the report text, CR LF after each line (empty when refused)

    int polled() const { return static_cast<int>(connected.size() + notConnected.size()); }
};

struct ScanHooks {
    // Before each poll: the 1-based position, the number of addresses and the address. The
    // status box shows "正在扫描 k/n：地址 A" as well.
    std::function<void(int position, int count, int address)> progress;
    // Asked after each address but the last: true stops the scan there.
    std::function<bool()> cancelRequested;
    // The report, while the port is still open, before the three beeps (the window shows it in
    // the secondary window and disables itself until that closes; captionctl prints it).
    std::function<void(const ScanResult& result)> showReport;
};

// "扫描连接的设备": polls the ticked rows of the address book in list order (the queue mode is
// chosen and stored for the scan and the mode before it chosen again afterwards, also when the
// scan stops early), 301 ms for each answer and 51 ms after it, then shows the report with three
// beeps. Refused after a message when the port list stands at "关闭", nothing is ticked or the
// port does not open; Cancelled while another operation runs. A cancelled scan reports the
// addresses polled so far.
ScanResult scanDevices(DeviceContext& ctx, const ScanHooks& hooks = {});

// The report of a scan: counts, both lists, the check list.
QString scanReport(const ScanResult& result);

} // namespace cdesk
