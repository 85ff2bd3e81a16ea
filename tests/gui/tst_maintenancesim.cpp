// The window's maintenance work on the virtual line in the process ("sim:"): the scroll parameters,
// the "其它" panel's read-backs, write address and channel probe, and the address book's scan, each
// checked in the line's own state or in what the window then shows.
#include "addressbook/addressbook.h"
#include "addressbook/addressing.h"
#include "device/captionline.h"
#include "device/simport.h"
#include "device/statejson.h"
#include "device/virtualline.h"
#include "edges/clock.h"
#include "gui/maintenance/otherpanel.h"
#include "gui/mainwindow.h"
#include "gui/secondarywindow.h"
#include "link/portchoice.h"
#include "link/systemport.h"
#include "settings/settingsstore.h"
#include "stationwindow.h"
#include "support/recordingoperator.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace cdesk;

namespace {

// Menu entries of the "其它" panel, by control index.
constexpr int kStatusReportEntry = 8;  // "⒎ 指定地址当前字幕信息"
// runMenuEntry hands each of these to otherPanel()->entry(), so each is the entry's control index,
// not the numeral in its text: the status report ("⒎") is index 8 and writing the address ("⒈") is
// index 10.
constexpr int kReadChannelsEntry = 7;  // "⒋ 读出设备4路参数"
constexpr int kWriteAddressEntry = 10; // "⒈ 修改设备地址"

// The window over the system port with "sim:" on the virtual clock, one box at base 0.
struct SimDesk {
    // The order matters. The save folder and COM.TXT are written before startUp(), so start-up
    // reads the closed port and opens nothing. Only afterwards is "sim:" chosen for this run.
    // op.clear() then drops whatever start-up recorded, so each test sees only its own messages
    // and questions.
    SimDesk() {
        store.ensureSaveFolder();
        // The stored port is "关闭", so start-up opens nothing; the line is chosen for this run.
        store.writeWhole(QStringLiteral("COM.TXT"), QStringLiteral("0"));
        window = std::make_unique<test::StationWindow>(nullptr, clock, op, store.programFolder(),
                                                       device::virtualLineParts(lines));
        window->startUp();
        window->ports().usePortForThisRun(QStringLiteral("sim:"));
        op.clear();
    }

    // Serialises the whole "sim:" line with lineToJson and takes the first entry of its "boxes"
    // array. It is read again on each call, so it always shows the line's state after the window's
    // latest send.
    QJsonObject box() const {
        return device::lineToJson(*lines->line(QStringLiteral("sim:")))
            .value("boxes")
            .toArray()
            .at(0)
            .toObject();
    }
    // When index is outside the "channels" array, QJsonArray::at gives an undefined value. The
    // result is then an empty object, and later value() lookups are undefined rather than a crash.
    QJsonObject channel(int index) const { return box().value("channels").toArray().at(index).toObject(); }
    // qFatal stops the run with the widget's name, so a renamed control shows up as a named
    // failure instead of a null dereference.
    template <typename T> T* find(const QString& name) const {
        T* widget = window->findChild<T*>(name);
        if (!widget)
            qFatal("no widget %s", qPrintable(name));
        return widget;
    }
    // This searches only the secondary window, because names such as "Text1" also exist in the
    // main window; the write-address test uses both.
    template <typename T> T* findInForm2(const QString& name) const {
        T* widget = window->secondaryWindow()->findChild<T*>(name);
        if (!widget)
            qFatal("no widget %s in Form2", qPrintable(name));
        return widget;
    }
    // Label8 toggles the panel, as the first test shows, so a second call on the same desk would
    // close it again. Each test here calls this at most once.
    void runMenuEntry(int index) const {
        QTest::mouseClick(find<QLabel>(QStringLiteral("Label8")), Qt::LeftButton); // open "其它"
        QTest::mouseClick(window->otherPanel()->entry(index), Qt::LeftButton);
    }
    QString form2Text() const {
        return findInForm2<QPlainTextEdit>(QStringLiteral("RichTextBox1"))->toPlainText();
    }

    // Members are built in declaration order, so dir must come before store, which is initialised
    // from dir.path(). window comes last, so it is destroyed first, before the store, operator,
    // lines and clock it was given.
    QTemporaryDir dir;
    VirtualClock clock;
    std::shared_ptr<device::SimLines> lines = std::make_shared<device::SimLines>();
    test::RecordingOperator op;
    SettingsStore store{dir.path(), &op};
    std::unique_ptr<MainWindow> window;
};

// Removes spaces and uppercases, so the comparison does not depend on how the JSON spaces or cases
// its hex: "1a 00 55" becomes "1A0055".
QString plainHex(const QJsonValue& value) {
    return value.toString().remove(u' ').toUpper();
}

} // namespace

class MaintenanceSimTest : public QObject {
    Q_OBJECT
private slots:
    void otherPanelTakesTheAddressBooksPlace();
    void helpButtonsShowThePanelsHelp();
    void scrollParametersFromTheTopRowReachTheLine();
    void statusReportShowsWhatTheWindowSent();
    void scanReportNamesTheDevicesThatAnswer();
    void writeAddressMovesTheBox();
    void channelProbeFindsTheBoxAndFillsTheAddressBox();
};

void MaintenanceSimTest::otherPanelTakesTheAddressBooksPlace() {
    SimDesk desk;
    // isVisible() is true only for widgets whose top-level window is shown, so the later
    // visibility checks need the window shown.
    desk.window->show();
    auto* toggle = desk.find<QLabel>(QStringLiteral("Label8"));
    QCOMPARE(toggle->text(), QStringLiteral("其它功能"));
    QVERIFY(!desk.window->otherPanel()->isVisible());
    // There are two rounds because the label reads "其它功能" only before the first click. After
    // closing it reads "打开其他功能", and the second round checks that the panel still opens from that
    // state and hides Frame13 and Frame9 again.
    for (int round = 0; round < 2; ++round) {
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(toggle->text(), QStringLiteral("收起其他功能"));
        QVERIFY(desk.window->otherPanel()->isVisible());
        QVERIFY(!desk.find<QWidget>(QStringLiteral("Frame13"))->isVisible());
        QVERIFY(!desk.find<QWidget>(QStringLiteral("Frame9"))->isVisible());
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(toggle->text(), QStringLiteral("打开其他功能"));
        QVERIFY(!desk.window->otherPanel()->isVisible());
        QVERIFY(desk.find<QWidget>(QStringLiteral("Frame13"))->isVisible());
        QVERIFY(desk.find<QWidget>(QStringLiteral("Frame9"))->isVisible());
    }
}

void MaintenanceSimTest::helpButtonsShowThePanelsHelp() {
    SimDesk desk;
    auto* form2 = desk.window->secondaryWindow();
    const struct {
        const char* before; // a button that brings a panel to the front first, or ""
        const char* help;   // the help button
        const char* firstLine;
    } cases[] = {
        {"", "Command4", "滚动字幕发送"},
        {"Command5", "Command4", "设置滚动参数"},
        {"", "Command23", "编辑设备地址"},
    };
    for (const auto& c : cases) {
        // An empty before string has NUL as its first character, so only "Command5" is clicked.
        // The same help button, Command4, then shows the help for whichever panel is in front.
        if (*c.before)
            desk.find<QPushButton>(QString::fromLatin1(c.before))->click();
        desk.find<QPushButton>(QString::fromLatin1(c.help))->click();
        QVERIFY(form2->isVisible());
        QVERIFY2(form2->windowTitle().startsWith(QStringLiteral("使用帮助---")),
                 qPrintable(form2->windowTitle()));
        QVERIFY2(desk.form2Text().startsWith(QString::fromUtf8(c.firstLine)), qPrintable(desk.form2Text()));
        // Form2 is closed after each case, so the next case's isVisible() check proves that its
        // own click opened it again.
        form2->close();
    }
    // "字幕发送界面" brings the send panel back from the scroll parameters.
    desk.find<QPushButton>(QStringLiteral("Command5"))->click();
    // Command5 first brings the scroll parameters to the front, so Command32 is tested as the way
    // back to the send panel.
    desk.find<QPushButton>(QStringLiteral("Command32"))->click();
    QCOMPARE(desk.window->panelCode(), MainWindow::PanelCode::Send);
    QVERIFY(desk.find<QWidget>(QStringLiteral("Frame4"))->isVisible());
    // The "其它" panel's help entry.
    QTest::mouseClick(desk.find<QLabel>(QStringLiteral("Label8")), Qt::LeftButton);
    // Index 20 is the panel's help entry. Its title names "其他功能" rather than starting with a first
    // line, as the buttons above do.
    QTest::mouseClick(desk.window->otherPanel()->entry(20), Qt::LeftButton);
    QVERIFY(form2->isVisible());
    QVERIFY2(form2->windowTitle().contains(QStringLiteral("其他功能")), qPrintable(form2->windowTitle()));
}

void MaintenanceSimTest::scrollParametersFromTheTopRowReachTheLine() {
    SimDesk desk;
    desk.find<QPushButton>(QStringLiteral("Command5"))->click();
    QVERIFY(desk.find<QWidget>(QStringLiteral("Frame15"))->isVisible());
    QCOMPARE(desk.window->panelCode(), MainWindow::PanelCode::ScrollParameters);
    QVERIFY(!desk.find<QWidget>(QStringLiteral("Frame4"))->isVisible());

    // Nothing is edited, so the parameters sent are the panel's defaults, read back from the
    // line's own first channel.
    desk.find<QPushButton>(QStringLiteral("SetScrollParameters"))->click();
    // The panel's defaults: endless, position 85, brightness 3, background 4, 25, 12, 11, offset
    // 1 (register 4), video 0, pause 30, fallback 7 and "保存".
    QCOMPARE(plainHex(desk.channel(0).value("scroll").toObject().value("parameters")),
             QStringLiteral("1A00550203190C0B04700F001E"));
    // Besides the line's state, success leaves the "设置完成！" status line and the stored GDCS.txt.
    QVERIFY(desk.op.statusLog.contains(QStringLiteral("\r\n设置完成！")));
    QVERIFY(desk.store.exists(QStringLiteral("GDCS.txt")));

    desk.find<QPushButton>(QStringLiteral("Command10"))->click(); // "返回"
    QVERIFY(!desk.find<QWidget>(QStringLiteral("Frame15"))->isVisible());
    QVERIFY(desk.find<QWidget>(QStringLiteral("Frame4"))->isVisible());
    QCOMPARE(desk.window->panelCode(), MainWindow::PanelCode::Send);
}

void MaintenanceSimTest::statusReportShowsWhatTheWindowSent() {
    SimDesk desk;
    desk.find<QPlainTextEdit>(QStringLiteral("RichTextBox1_0"))->setPlainText(QStringLiteral("你好"));
    desk.find<QPushButton>(QStringLiteral("Command25_0"))->click();
    // The text is first checked in the line itself, so the report below can only contain it if the
    // window read it back from what was sent.
    QCOMPARE(desk.channel(0).value("scroll").toObject().value("text").toString(), QStringLiteral("你好"));

    desk.runMenuEntry(kStatusReportEntry);
    QVERIFY(desk.window->secondaryWindow()->isVisible());
    const QString report = desk.form2Text();
    QVERIFY2(report.contains(QStringLiteral("以下是地址码为 0 的字幕信息")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("滚动信息：你好")), qPrintable(report));
    QCOMPARE(desk.find<QLabel>(QStringLiteral("Label19"))->text(),
             QStringLiteral(" 最后一次操作 →  指定地址当前字幕信息"));
}

void MaintenanceSimTest::scanReportNamesTheDevicesThatAnswer() {
    SimDesk desk;
    AddressBook& book = *desk.window->addressing().book();
    for (const char* address : {"2", "9"}) {
        QString a = QString::fromLatin1(address);
        QString d = QStringLiteral("屏");
        QVERIFY(book.add(a, d));
        // The row just added is ticked at its index, the row count minus one, so both addresses
        // take part in the scan.
        QVERIFY(book.setChecked(static_cast<int>(book.rows().size()) - 1, true));
    }
    desk.find<QPushButton>(QStringLiteral("Command28"))->click();
    QVERIFY(desk.window->secondaryWindow()->isVisible());
    const QString report = desk.form2Text();
    // Channel 2 of the box at base 0 answers; nothing is at address 9.
    QVERIFY2(report.contains(QStringLiteral("已连接设备地址码包括：[2]、")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("未连接设备地址码包括：[9]、")), qPrintable(report));
    // The scan changes the addressing option while it runs, and it must be back on Broadcast when
    // the report appears.
    QCOMPARE(desk.window->addressing().mode(), AddressingMode::Broadcast); // the option is restored
}

void MaintenanceSimTest::writeAddressMovesTheBox() {
    SimDesk desk;
    desk.runMenuEntry(kWriteAddressEntry);
    QVERIFY(desk.window->secondaryWindow()->isVisible());
    desk.findInForm2<QLineEdit>(QStringLiteral("Text1"))->setText(QStringLiteral("17"));
    // This pre-loads "Yes" for the confirmation that Command1 asks before it writes.
    desk.op.answers = {true};
    desk.findInForm2<QPushButton>(QStringLiteral("Command1"))->click();
    // The change is checked in the line's state, whose box base is now 17, not only in what the
    // window shows.
    QCOMPARE(desk.box().value("base").toInt(), 17);
    QVERIFY(!desk.window->secondaryWindow()->isVisible());
    // The main window's address box follows the address written.
    QCOMPARE(desk.window->addressing().addressBox(), QStringLiteral("17"));
    QCOMPARE(desk.find<QLineEdit>(QStringLiteral("Text1"))->text(), QStringLiteral("17"));
}

void MaintenanceSimTest::channelProbeFindsTheBoxAndFillsTheAddressBox() {
    SimDesk desk;
    // The "Yes" answer is loaded before the entry runs, because the probe asks its question during
    // the click.
    desk.op.answers = {true};
    desk.runMenuEntry(kReadChannelsEntry);
    QVERIFY2(!desk.op.messages.isEmpty(), "the probe shows its result");
    const QString result = desk.op.messages.last().text;
    for (const char* line : {"第1路：", "第2路：", "第3路：", "第4路："})
        QVERIFY2(result.contains(QString::fromUtf8(line)), qPrintable(result));
    // The probe leaves "3" in the main window's address box and speed index 7 selected.
    QCOMPARE(desk.find<QLineEdit>(QStringLiteral("Text1"))->text(), QStringLiteral("3"));
    QCOMPARE(desk.window->ports().speedIndex(), 7);
}

// QTEST_MAIN creates the application and runs each private slot in turn. The moc include is needed
// because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(MaintenanceSimTest)
#include "tst_maintenancesim.moc"
