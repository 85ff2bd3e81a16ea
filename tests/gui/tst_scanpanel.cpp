// "扫描连接的设备" in the address book frame on the fake port: the report it hands on, the progress
// it shows, Esc during the poll, the input it drops meanwhile, and the addressing option afterwards.
#include "gui/addressbook/addressbookpanel.h"
#include "link/portfailure.h"
#include "support/linkfixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>
#include <functional>

using namespace cdesk;
using namespace cdesk::test;

// AddressingMode is registered so the data-driven test can carry it in a QTest column and read it
// back with QFETCH.
Q_DECLARE_METATYPE(AddressingMode)

namespace {

// Every report ends with this check list, a cancelled one included, and the tests check a report's
// tail against it with endsWith.
const QString kCheckList = QStringLiteral("如果错误请检查：\r\n"
                                          "① RS485(RS232)通信连线是否连接好？\r\n"
                                          "② 通信端口及波特率是否设置正确？\r\n"
                                          "③ 各无线数传模块是否连接好？\r\n"
                                          "④ 各无线数传模块参数是否设置正确？\r\n"
                                          "⑤ 以太网转RS485(RS232)模块是否连接好？\r\n"
                                          "⑥ 以太网转RS485(RS232)模块参数是否设置正确？\r\n"
                                          "⑦ 或者重新扫描试试\r\n"
                                          "⑧ 其它没料到的问题 …，自己无法解决可联系供应商\r\n");

// The panel on the fake line; the listed addresses answer a poll with their own address.
struct ScanDesk : LinkFixture {
    // Each ticked address becomes a ticked row in the address book, and only the addresses in
    // answering get a reply to their poll.
    explicit ScanDesk(const QList<int>& ticked, const QList<int>& answering = {}) {
        for (int address : ticked)
            addRow(QString::number(address), true);
        // A write counts as a poll only when it is six bytes long with 0x16 at index 3, the same
        // shape that polled() builds. Any other write gets no reply and raises no count.
        port.onWrite([this, answering](const QByteArray& bytes, FakeSerialPort& p) {
            if (bytes.size() != 6 || static_cast<quint8>(bytes[3]) != 0x16)
                return;
            const int address = static_cast<quint8>(bytes[2]);
            // Polls are counted from 1, so duringPoll(1) runs right after the first address has
            // been written.
            ++polls;
            if (answering.contains(address))
                p.replyAt(p.clock().nowMs() + 5, QByteArray(1, static_cast<char>(address)));
            if (duringPoll)
                duringPoll(polls);
        });
        panel.show();
    }

    void clickScan() { QTest::mouseClick(panel.scanButton(), Qt::LeftButton); }
    // This builds the exact bytes a scan should write for the given addresses, in order. For
    // address 2 the poll is 5A 5B 02 16 01 02.
    QByteArray polled(const QList<int>& addresses) const {
        QByteArray bytes;
        for (int address : addresses)
            bytes += hex("5A5B") + char(address) + hex("16 01 02");
        return bytes;
    }

    AddressBookPanel panel{context};
    int polls = 0;
    std::function<void(int poll)> duringPoll; // runs inside the scan, after each poll's write
};

} // namespace

class ScanPanelTest : public QObject {
    Q_OBJECT
private slots:
    void theButtonSitsInTheAddressBookFrame();
    void reportOfOneTwoThreeWithOnlyTwoAnswering();
    void escStopsAfterTheAddressBeingPolled_data();
    void escStopsAfterTheAddressBeingPolled();
    void otherInputIsDroppedWhileTheAddressesArePolled();
    void theAddressingOptionEndsAsItWas_data();
    void theAddressingOptionEndsAsItWas();
    void aScanThatCannotStartReportsNothing_data();
    void aScanThatCannotStartReportsNothing();
};

void ScanPanelTest::theButtonSitsInTheAddressBookFrame() {
    ScanDesk desk({});
    auto* button = desk.panel.findChild<QPushButton*>(QStringLiteral("Command28"));
    QVERIFY(button);
    QCOMPARE(button, desk.panel.scanButton());
    QCOMPARE(button->text(), QStringLiteral("扫描连接的设备"));
    QCOMPARE(desk.panel.objectName(), QStringLiteral("Frame13"));
}

// Of addresses 1, 2 and 3 only 2 answers, so the report counts one connected device and two not
// connected.
void ScanPanelTest::reportOfOneTwoThreeWithOnlyTwoAnswering() {
    ScanDesk desk({1, 2, 3}, {2});
    QList<bool> portOpenAtReport;
    // This slot is connected before the spy. It records whether the port is still open at the
    // moment the report signal is emitted.
    connect(&desk.panel, &AddressBookPanel::reportReady, this,
            [&] { portOpenAtReport.append(desk.port.isOpen()); });
    QSignalSpy reports(&desk.panel, &AddressBookPanel::reportReady);
    desk.clickScan();

    QCOMPARE(desk.port.written(), desk.polled({1, 2, 3}));
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports[0][0].toString(), QStringLiteral("您共选择了3个设备\r\n"
                                                      "已连接设备：1个\r\n"
                                                      "未连接设备：2个\r\n"
                                                      "\r\n"
                                                      "已连接设备地址码包括：[2]、\r\n"
                                                      "\r\n"
                                                      "未连接设备地址码包括：[1]、[3]、\r\n"
                                                      "\r\n") +
                                           kCheckList);
    // Shown while the line is still held, then the beeps, then the port closes.
    QCOMPARE(portOpenAtReport, QList<bool>{true});
    // Three beeps follow the report.
    QCOMPARE(desk.op.beeps, 3);
    QVERIFY(!desk.port.isOpen());
    // Progress gives one line per address, as position over total plus the address, and is ended
    // once after the last poll.
    QCOMPARE(desk.op.progressLog, (QStringList{QStringLiteral("\r\n正在扫描 1/3：地址 1"),
                                               QStringLiteral("\r\n正在扫描 2/3：地址 2"),
                                               QStringLiteral("\r\n正在扫描 3/3：地址 3")}));
    QCOMPARE(desk.op.progressEnds, 1);
    QVERIFY(desk.op.messages.isEmpty());
    QVERIFY(!desk.panel.scanning());
}

void ScanPanelTest::escStopsAfterTheAddressBeingPolled_data() {
    QTest::addColumn<int>("escAtPoll");
    QTest::addColumn<QList<int>>("polled");
    QTest::addColumn<QString>("reportStart");
    QTest::addColumn<QString>("notConnectedLine");
    // Esc during poll n stops the scan after that address. The written bytes hold n polls, and the
    // report opens with a line naming n of the 3 addresses.
    QTest::newRow("during the first") << 1 << QList<int>{1}
                                      << QStringLiteral("扫描已取消：只扫描了3个设备中的前1个\r\n"
                                                        "您共选择了3个设备\r\n已连接设备：0个\r\n"
                                                        "未连接设备：1个\r\n")
                                      << QStringLiteral("未连接设备地址码包括：[1]、\r\n");
    // With Esc at the second poll, address 2's reply, scheduled after the write, still counts.
    // That gives one connected, one not connected, and only [1] in the not-connected list.
    QTest::newRow("during the second") << 2 << QList<int>{1, 2}
                                       << QStringLiteral("扫描已取消：只扫描了3个设备中的前2个\r\n"
                                                         "您共选择了3个设备\r\n已连接设备：1个\r\n"
                                                         "未连接设备：1个\r\n")
                                       << QStringLiteral("未连接设备地址码包括：[1]、\r\n");
    // Nothing is left to stop: the whole report.
    QTest::newRow("during the last") << 3 << QList<int>{1, 2, 3}
                                     << QStringLiteral("您共选择了3个设备\r\n已连接设备：1个\r\n"
                                                       "未连接设备：2个\r\n")
                                     << QStringLiteral("未连接设备地址码包括：[1]、[3]、\r\n");
}

void ScanPanelTest::escStopsAfterTheAddressBeingPolled() {
    QFETCH(int, escAtPoll);
    QFETCH(QList<int>, polled);
    QFETCH(QString, reportStart);
    QFETCH(QString, notConnectedLine);
    ScanDesk desk({1, 2, 3}, {2});
    // Esc goes to the panel's list from inside the write hook, so it arrives while the scan is
    // running, not after it.
    desk.duringPoll = [&](int poll) {
        if (poll == escAtPoll)
            QTest::keyClick(desk.panel.list(), Qt::Key_Escape);
    };
    QSignalSpy reports(&desk.panel, &AddressBookPanel::reportReady);
    desk.clickScan();

    QCOMPARE(desk.port.written(), desk.polled(polled));
    QCOMPARE(reports.size(), 1);
    const QString report = reports[0][0].toString();
    // On failure qPrintable(report) prints the whole report next to the check.
    QVERIFY2(report.startsWith(reportStart), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("\r\n") + notConnectedLine), qPrintable(report));
    QVERIFY(report.endsWith(kCheckList));
    // There is one progress line for each address actually polled, so a cancelled scan shows none
    // for the addresses it skipped.
    QCOMPARE(desk.op.progressLog.size(), polled.size());
    QVERIFY(!desk.port.isOpen());

    // The Esc belonged to that scan: the next one polls every address.
    desk.duringPoll = nullptr;
    // The record is cleared so the second scan's written bytes are compared on their own.
    desk.port.clearRecord();
    desk.clickScan();
    QCOMPARE(desk.port.written(), desk.polled({1, 2, 3}));
    QCOMPARE(reports.size(), 2);
    QVERIFY(!reports[1][0].toString().contains(QStringLiteral("扫描已取消")));
}

// During the first poll the test clicks add, clicks scan again, types into the address box and
// calls scan() directly. None of these may take effect while the scan is running.
void ScanPanelTest::otherInputIsDroppedWhileTheAddressesArePolled() {
    ScanDesk desk({1, 2});
    auto* addressBox = desk.panel.findChild<QLineEdit*>(QStringLiteral("Text8_0"));
    auto* addButton = desk.panel.findChild<QPushButton*>(QStringLiteral("Command19"));
    QVERIFY(addressBox && addButton);
    addressBox->setText(QStringLiteral("9"));
    ScanResult second;
    desk.duringPoll = [&](int poll) {
        if (poll != 1)
            return;
        QVERIFY(desk.panel.scanning());
        QTest::mouseClick(addButton, Qt::LeftButton);
        QTest::mouseClick(desk.panel.scanButton(), Qt::LeftButton);
        QTest::keyClicks(addressBox, QStringLiteral("7"));
        // A nested scan() made while a scan is running returns Cancelled without writing. The
        // written bytes confirm this, since they hold only the outer scan's two polls.
        second = desk.panel.scan();
    };
    QSignalSpy reports(&desk.panel, &AddressBookPanel::reportReady);
    desk.clickScan();

    QCOMPARE(desk.port.written(), desk.polled({1, 2}));
    QCOMPARE(reports.size(), 1);
    QCOMPARE(second.outcome, SendOutcome::Cancelled);
    // The address book keeps its two rows and the box keeps "9", so both the add click and the
    // typed "7" were dropped.
    QCOMPARE(desk.book.rows().size(), 2);
    QCOMPARE(addressBox->text(), QStringLiteral("9"));

    // Afterwards the panel takes input again.
    QTest::mouseClick(addButton, Qt::LeftButton);
    // Once the scan is over, the same add click takes the "9" from the box as a third row.
    QCOMPARE(desk.book.rows().size(), 3);
    QCOMPARE(desk.book.rows().last().address, QStringLiteral("9"));
}

void ScanPanelTest::theAddressingOptionEndsAsItWas_data() {
    QTest::addColumn<AddressingMode>("before");
    QTest::newRow("按广播") << AddressingMode::Broadcast;
    QTest::newRow("按指定地址") << AddressingMode::OneAddress;
    QTest::newRow("按地址队列") << AddressingMode::Queue;
}

// Whatever mode was chosen before, the scan runs in Queue mode at every poll. Afterwards it
// restores the earlier mode and stores it in Gb_Dl_Dz.TXT as the enum's integer in decimal text.
void ScanPanelTest::theAddressingOptionEndsAsItWas() {
    QFETCH(AddressingMode, before);
    ScanDesk desk({1, 2}, {1});
    desk.addressing.chooseMode(before);
    QList<AddressingMode> during;
    desk.duringPoll = [&](int) { during.append(desk.addressing.mode()); };
    desk.clickScan();

    QCOMPARE(during, (QList<AddressingMode>{AddressingMode::Queue, AddressingMode::Queue}));
    QCOMPARE(desk.addressing.mode(), before);
    QCOMPARE(desk.saveFile(QStringLiteral("Gb_Dl_Dz.TXT")), QByteArray::number(static_cast<int>(before)));
}

void ScanPanelTest::aScanThatCannotStartReportsNothing_data() {
    QTest::addColumn<bool>("closedPort");
    QTest::addColumn<QString>("message"); // empty: the port's own message
    QTest::newRow("port list at 关闭") << true << QStringLiteral("串口关闭，先选择串口");
    QTest::newRow("port does not open") << false << QString();
}

void ScanPanelTest::aScanThatCannotStartReportsNothing() {
    QFETCH(bool, closedPort);
    QFETCH(QString, message);
    ScanDesk desk({1, 2}, {1, 2});
    desk.addressing.chooseMode(AddressingMode::Broadcast);
    // Port index 0 is the list's 关闭 entry, which stops the scan before any open. Index 1 is a port
    // whose next open is made to fail.
    desk.ports.showPort(closedPort ? 0 : 1);
    if (!closedPort)
        desk.port.failNextOpen(PortFailure::kPortInUse);
    QSignalSpy reports(&desk.panel, &AddressBookPanel::reportReady);
    desk.clickScan();

    QVERIFY(reports.isEmpty());
    QVERIFY(desk.port.written().isEmpty());
    QCOMPARE(desk.op.messages.size(), 1);
    // For the failed open the text comes from the port failure, so only the closed-port row checks
    // the wording.
    if (!message.isEmpty())
        QCOMPARE(desk.op.messages[0].text, message);
    QCOMPARE(desk.addressing.mode(), AddressingMode::Broadcast);
    // The stored option stays "0", which is what Broadcast is stored as, so a scan that never
    // starts leaves the addressing option as it was chosen.
    QCOMPARE(desk.saveFile(QStringLiteral("Gb_Dl_Dz.TXT")), QByteArray("0"));
    QVERIFY(!desk.panel.scanning());
}

QTEST_MAIN(ScanPanelTest)
#include "tst_scanpanel.moc"
