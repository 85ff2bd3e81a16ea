// "预计显示" on the fake port: the picture follows the sends that reach the shown address, the
// channel box picks siblings, the label says what the picture is, and "设备状态" marks the lines
// where the device's read-back and the model disagree.
#include "device/channelreplies.h"
#include "device/expectedline.h"
#include "gui/monitor/expectedwindow.h"
#include "support/linkfixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QtTest>

using namespace cdesk;
using namespace cdesk::test;

namespace {

// The model on the fixture's tap, and the window over both.
struct ExpectedDesk : LinkFixture {
    ExpectedDesk() {
        link.tap().addListener(&model);
        window.show();
    }
    ~ExpectedDesk() { link.tap().removeListener(&model); }
    void send(const QByteArray& bytes) {
        QVERIFY(link.openPort());
        QVERIFY(link.sendBytes(bytes));
        link.closePort();
        QCoreApplication::processEvents();
    }
    device::ExpectedLine model{clock};
    ExpectedWindow window{context, &model};
};

// A scroll text to one address: frame, header, codes.
QByteArray scrollTo(int address, const QByteArray& codes) {
    return hex("5A 5B") + char(address) + hex("22 00 00 00") + char(codes.size() >> 8) + char(codes.size()) +
           codes;
}

// The device at address 5 answers its status request with the report of `device`, head and body
// apart.
void answerStatusAt5(ExpectedDesk& desk, const device::ChannelState& device) {
    const QByteArray answer = device::scrollStatusReply(device, 7, 0x36);
    desk.port.onWrite([answer](const QByteArray& bytes, FakeSerialPort& port) {
        if (bytes == hex("5A 5B 05 84 FE")) {
            port.replyAt(port.clock().nowMs() + 3, answer.left(3));
            port.replyAt(port.clock().nowMs() + 8, answer.mid(3));
        }
    });
}

} // namespace

class ExpectedWindowTest : public QObject {
    Q_OBJECT
private slots:
    void thePictureFollowsTheSendsToItsAddress();
    void theChannelBoxPicksSiblings();
    void withoutAModelThePictureIsNotAvailable();
    void deviceStatusMarksTheLinesThatDiffer();
    void deviceStatusWrapsLongLinesWhole();
};

void ExpectedWindowTest::thePictureFollowsTheSendsToItsAddress() {
    ExpectedDesk desk;
    QCOMPARE(desk.window.windowTitle(), QStringLiteral("预计显示"));
    QVERIFY(desk.window.notice().contains(QStringLiteral("预计显示")));
    QVERIFY(desk.window.notice().contains(QStringLiteral("并非设备实拍")));
    desk.window.setAddress(5);
    const QImage fresh = desk.window.picture();
    QCOMPARE(fresh.size(), QSize(720, 576));

    desk.send(scrollTo(6, hex("B0A1 B0A2")));
    QVERIFY(desk.window.picture() == fresh);
    desk.send(scrollTo(5, hex("B0A1 B0A2")));
    QVERIFY(desk.window.picture() != fresh);
    QVERIFY(desk.window.picture() == desk.model.picture(5));

    // An auto-close timer runs out with nothing sent: the window's own check draws it.
    desk.send(hex("5A 5B 05 24 00 00 02 01"));
    const QImage withText = desk.window.picture();
    desk.clock.advance(2500);
    desk.window.refresh();
    QVERIFY(desk.window.picture() != withText);
    QVERIFY(desk.window.picture() == fresh);

    // Hidden, it draws nothing; shown again, it catches up.
    desk.window.hide();
    desk.send(scrollTo(5, hex("D6D0")));
    QVERIFY(desk.window.picture() == fresh);
    desk.window.show();
    QVERIFY(desk.window.picture() == desk.model.picture(5));
    QVERIFY(desk.window.picture() != fresh);
}

void ExpectedWindowTest::theChannelBoxPicksSiblings() {
    ExpectedDesk desk;
    desk.window.setAddress(9);
    QCOMPARE(desk.window.channelBox()->currentIndex(), 1);
    QTest::keyClick(desk.window.channelBox(), Qt::Key_Down); // 第3路
    QCOMPARE(desk.window.address(), 10);
    // Channels count from 1 in the box and in the label: address 6 is the third of base 1.
    desk.window.setAddress(6);
    QCOMPARE(desk.window.channelBox()->currentText(), QStringLiteral("第3路"));
    QStringList sources;
    for (const QLabel* label : desk.window.findChildren<QLabel*>()) {
        if (label->text().startsWith(QStringLiteral("地址6：")))
            sources << label->text();
    }
    QCOMPARE(sources, QStringList{QStringLiteral("地址6：设备基地址1的第3路")});
    desk.window.setAddress(253);
    QCOMPARE(desk.window.channelBox()->currentIndex(), 1);
    const auto* items = qobject_cast<QStandardItemModel*>(desk.window.channelBox()->model());
    QVERIFY(!items->item(3)->isEnabled());
    QVERIFY(desk.window.picture().isNull());
    QVERIFY(!desk.window.checkButton()->isEnabled());
    desk.window.setAddress(251);
    QVERIFY(items->item(3)->isEnabled());
    QVERIFY(!desk.window.picture().isNull());
}

void ExpectedWindowTest::withoutAModelThePictureIsNotAvailable() {
    LinkFixture fx;
    ExpectedWindow window(fx.context, nullptr);
    QVERIFY(window.picture().isNull());
    QVERIFY(!window.checkButton()->isEnabled());
    auto* view = window.findChild<QWidget*>(QStringLiteral("ExpectedPicture"));
    QVERIFY(view);
    QVERIFY(window.notice().contains(QStringLiteral("预计显示")));
}

void ExpectedWindowTest::deviceStatusMarksTheLinesThatDiffer() {
    ExpectedDesk desk;
    desk.send(scrollTo(5, hex("B0A1 B0A2")));
    // The device has another text and shows the scroll line only.
    device::ChannelState device;
    device.scrollParameters = device::factoryScrollParameters();
    device.scrollCodes = hex("D6D0");
    device.displayMask = 0x05;
    answerStatusAt5(desk, device);
    desk.window.setAddress(5);
    QTest::mouseClick(desk.window.checkButton(), Qt::LeftButton);
    QVERIFY(desk.op.messages.isEmpty());
    QTableWidget* table = desk.window.checkTable();
    QVERIFY(table);
    QVERIFY(desk.window.checkWindow()->isVisible());
    QStringList marked;
    for (int r = 0; r < table->rowCount(); ++r) {
        if (table->item(r, 0)->text() == QStringLiteral("≠"))
            marked << table->item(r, 1)->text() + u'|' + table->item(r, 2)->text();
    }
    QCOMPARE(marked, (QStringList{QStringLiteral("滚动信息：中|滚动信息：啊阿"),
                                  QStringLiteral("滚动字符总数：1|滚动字符总数：2"),
                                  QStringLiteral("字幕显示项：仅显示滚动|字幕显示项：全部显示")}));
    QVERIFY(table->rowCount() > 20);
}

void ExpectedWindowTest::deviceStatusWrapsLongLinesWhole() {
    ExpectedDesk desk;
    // 120 characters of 啊 in the model, one of 中 on the device.
    QByteArray codes;
    for (int i = 0; i < 120; ++i)
        codes += hex("B0A1");
    desk.send(scrollTo(5, codes));
    device::ChannelState device;
    device.scrollParameters = device::factoryScrollParameters();
    device.scrollCodes = hex("D6D0");
    device.displayMask = 0x07;
    answerStatusAt5(desk, device);
    desk.window.setAddress(5);
    QTest::mouseClick(desk.window.checkButton(), Qt::LeftButton);
    QTableWidget* table = desk.window.checkTable();
    QVERIFY(table);
    int longRow = -1;
    int shortRow = -1;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QString expected = table->item(r, 2)->text();
        if (expected.startsWith(QStringLiteral("滚动信息：")))
            longRow = r;
        else if (expected.startsWith(QStringLiteral("滚动字符总数：")))
            shortRow = r;
    }
    QVERIFY(longRow >= 0 && shortRow >= 0);
    QCOMPARE(table->item(longRow, 2)->text().count(QStringLiteral("啊")), 120);
    // Nothing is cut with "…": the long line takes the rows it needs.
    QCOMPARE(table->textElideMode(), Qt::ElideNone);
    QVERIFY(table->wordWrap());
    QVERIFY2(table->rowHeight(longRow) >= 3 * table->rowHeight(shortRow),
             qPrintable(
                 QStringLiteral("%1 vs %2").arg(table->rowHeight(longRow)).arg(table->rowHeight(shortRow))));
}

QTEST_MAIN(ExpectedWindowTest)
#include "tst_expectedwindow.moc"
