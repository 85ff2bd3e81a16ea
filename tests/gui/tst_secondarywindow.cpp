// The secondary window on the fake port and the virtual clock: the text viewer, the scan report,
// the factory reset dialog and the write address dialog.
#include "addressbook/devicescan.h"
#include "gui/secondary/factoryresetpage.h"
#include "gui/secondary/textviewerpage.h"
#include "gui/secondary/writeaddresspage.h"
#include "gui/secondarywindow.h"
#include "link/portchoice.h"
#include "link/portfailure.h"
#include "maintenance/statusreport.h"
#include "support/fakeserialport.h"
#include "support/linkfixture.h"
#include "support/recordingoperator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace cdesk;
using cdesk::test::hex;
using cdesk::test::LinkFixture;

namespace {

const QString kWelcome = QStringLiteral("欢迎使用多功能字幕机");
const QString kLoading = QStringLiteral("正在加载设置，请稍候。。。");
const QString kNothingChosen = QStringLiteral("还没有选择项，至少得选择一项！");
// This message covers a cleared box, letters, a negative number and a fraction.
const QString kNotANumber = QStringLiteral("数值必须为0-62的十进制数");
// This message is only for whole numbers above 62.
const QString kAboveLimit = QStringLiteral("数值不能大于62");

// The window as the main window's child, the way the program builds it.
struct Form2 {
    // Members are built in declaration order: the fixture, then main, then the window as main's
    // child using the fixture's context. Moving fx below form would pass a context that is not yet
    // built.
    LinkFixture fx;
    QWidget main;
    SecondaryWindow form{fx.context, &main};

    Form2() {
        // Main has a fixed geometry so the scan report's position can be worked out from main's
        // frame.
        main.setGeometry(90, 60, 600, 480);
        main.show();
    }
    // A missing name ends the whole run with qFatal instead of giving a null pointer for a later
    // check to crash on.
    template <typename T> T* find(const char* name) const {
        T* widget = form.findChild<T*>(QLatin1String(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
};

// Names are returned in this list's order, not in layout order. isVisibleTo(&form) judges them
// relative to the window, whether or not the window itself is shown.
QStringList visibleNames(const SecondaryWindow& form) {
    QStringList names;
    for (const char* name :
         {"Label1", "Label2", "Frame1", "Label4", "Label3", "Text1", "Command1", "RichTextBox1"}) {
        const auto* widget = form.findChild<QWidget*>(QLatin1String(name));
        if (widget && widget->isVisibleTo(&form))
            names.append(QLatin1String(name));
    }
    return names;
}

} // namespace

class SecondaryWindowTest : public QObject {
    Q_OBJECT
private slots:
    void splashShowsOnlyItsLabels();
    void viewerUsesReplaceTitleTextAndSize();
    void statusReportShowsOrHidesTheViewer();
    void scanReportDisablesMainWindowUntilClosed_data();
    void scanReportDisablesMainWindowUntilClosed();
    void scanShowsItsReportBeforeTheBeeps();
    void factoryResetOpensInDesignState();
    void factoryResetSpeedGoesOutAtEverySpeed();
    void factoryResetClosesAsTheOutcomeSays_data();
    void factoryResetClosesAsTheOutcomeSays();
    void addressBoxChecksEveryChange_data();
    void addressBoxChecksEveryChange();
    void writeAddressSendsAndCloses_data();
    void writeAddressSendsAndCloses();
};

void SecondaryWindowTest::splashShowsOnlyItsLabels() {
    // The splash is built with no parent and no fixture.
    SecondaryWindow splash;
    splash.showSplash();
    QVERIFY(splash.isVisible());
    QCOMPARE(splash.windowTitle(), QStringLiteral("多功能字幕机"));
    QCOMPARE(splash.findChild<QLabel*>(QStringLiteral("Label2"))->text(), kWelcome);
    QCOMPARE(splash.findChild<QLabel*>(QStringLiteral("Label1"))->text(), kLoading);
    QCOMPARE(visibleNames(splash), (QStringList{"Label1", "Label2"}));
}

void SecondaryWindowTest::viewerUsesReplaceTitleTextAndSize() {
    Form2 w;
    w.form.showStaticCaption(QStringLiteral("(地址码 3 的设备)  无静止字幕！"));
    QVERIFY(w.form.isVisible());
    QCOMPARE(w.form.windowTitle(), QStringLiteral("获得指定地址的静止字幕信息"));
    QCOMPARE(visibleNames(w.form), QStringList{"RichTextBox1"});
    QCOMPARE(w.form.textViewer()->textArea()->toPlainText(),
             QStringLiteral("(地址码 3 的设备)  无静止字幕！"));
    // The area sizes are counts divided by 15 with integer division, so 5600/15 = 373 and 3600/15
    // = 240 px.
    QCOMPARE(w.form.textViewer()->textArea()->size(), QSize(5600 / 15, 3600 / 15));
    // Not modal: the main window stays usable and is never disabled by the viewer.
    QVERIFY(!w.form.isModal());
    QVERIFY(w.fx.op.windowEnabledLog.isEmpty());
    // Port opens are held while the viewer shows and released once the window closes.
    QVERIFY(w.fx.ports.opensHeld());

    // kHelpArea selects the larger area, 8300/15 = 553 by 8600/15 = 573 px.
    w.form.showText(QStringLiteral("使用帮助---设置滚动参数"), QStringLiteral("第一行\r\n第二行"),
                    SecondaryWindow::kHelpArea);
    QCOMPARE(w.form.windowTitle(), QStringLiteral("使用帮助---设置滚动参数"));
    // The \r\n in the given text shows up as \n in the plain text.
    QCOMPARE(w.form.textViewer()->textArea()->toPlainText(), QStringLiteral("第一行\n第二行"));
    QCOMPARE(w.form.textViewer()->textArea()->size(), QSize(8300 / 15, 8600 / 15));

    // A dialog hides the text area; closing brings it back for the next viewer use.
    w.form.openWriteAddress();
    QVERIFY(!w.form.textViewer()->textArea()->isVisibleTo(&w.form));
    w.form.close();
    QVERIFY(w.form.textViewer()->textArea()->isVisibleTo(&w.form));
    QVERIFY(!w.fx.ports.opensHeld());
}

void SecondaryWindowTest::statusReportShowsOrHidesTheViewer() {
    Form2 w;
    StatusReport report;
    report.outcome = SendOutcome::Sent;
    report.address = 5;
    // Each line is shown followed by a newline. The empty middle line therefore gives "\n\n", and
    // the text ends in "\n".
    report.lines = {QStringLiteral("          以下是地址码为 5 的字幕信息"), QString(),
                    QStringLiteral("末行")};
    w.form.showStatusReport(report);
    QVERIFY(w.form.isVisible());
    QCOMPARE(w.form.windowTitle(), QStringLiteral("字幕信息"));
    QCOMPARE(w.form.textViewer()->textArea()->toPlainText(),
             QStringLiteral("          以下是地址码为 5 的字幕信息\n\n末行\n"));

    // Refused before asking (255, an empty box): the window stays as it is.
    StatusReport refused;
    w.form.showStatusReport(refused);
    QVERIFY(w.form.isVisible());
    // Asked and not answered: the viewer goes away.
    StatusReport unanswered;
    unanswered.address = 5;
    w.form.showStatusReport(unanswered);
    QVERIFY(!w.form.isVisible());
}

void SecondaryWindowTest::scanReportDisablesMainWindowUntilClosed_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("确定") << "ok";
    QTest::newRow("Esc") << "esc";
    QTest::newRow("window close") << "close";
}

void SecondaryWindowTest::scanReportDisablesMainWindowUntilClosed() {
    QFETCH(QString, how);
    Form2 w;
    QSignalSpy closed(&w.form, &SecondaryWindow::closed);
    w.form.showReport(QStringLiteral("您共选择了3个设备\r\n已连接设备：1个\r\n"));
    QVERIFY(w.form.isVisible());
    QCOMPARE(w.form.windowTitle(), QStringLiteral("扫描连接的设备 - 结果"));
    // The report shows only the text area out of the checked names, plus the 确定 button.
    QCOMPARE(visibleNames(w.form), QStringList{"RichTextBox1"});
    QVERIFY(w.form.textViewer()->okButton()->isVisible());
    QCOMPARE(w.form.textViewer()->okButton()->text(), QStringLiteral("确定"));
    QCOMPARE(w.form.textViewer()->textArea()->toPlainText(),
             QStringLiteral("您共选择了3个设备\n已连接设备：1个\n"));
    // The report's area is 5000/15 = 333 by 4500/15 = 300 px.
    QCOMPARE(w.form.textViewer()->textArea()->size(), QSize(5000 / 15, 4500 / 15));
    const QRect mainFrame = w.main.frameGeometry();
    // The window's top-left sits a third of main's frame width to the right and half its frame
    // height down from the frame's top-left.
    QCOMPARE(w.form.pos(),
             QPoint(mainFrame.left() + mainFrame.width() / 3, mainFrame.top() + mainFrame.height() / 2));
    // Showing the report disables the main window once, as the operator records.
    QCOMPARE(w.fx.op.windowEnabledLog, QList<bool>{false});

    // The report stays usable while the main window is disabled.
    w.main.setEnabled(false);
    QVERIFY(w.form.isEnabled());
    QVERIFY(w.form.textViewer()->textArea()->isEnabled());

    // The three rows close the report by its button, by Esc in the text area, or by close().
    if (how == QLatin1String("ok"))
        w.click(w.form.textViewer()->okButton());
    else if (how == QLatin1String("esc"))
        QTest::keyClick(w.form.textViewer()->textArea(), Qt::Key_Escape);
    else
        w.form.close();
    QVERIFY(!w.form.isVisible());
    // Each way of closing enables the main window again exactly once and emits closed once.
    QCOMPARE(w.fx.op.windowEnabledLog, (QList<bool>{false, true}));
    QCOMPARE(closed.count(), 1);
    QVERIFY(QTest::qWaitForWindowActive(&w.main));

    // The next text in the viewer is no report: no button, and Esc leaves it open.
    w.form.showStaticCaption(QStringLiteral("文字"));
    // Only a report shows the 确定 button and closes on Esc.
    QVERIFY(!w.form.textViewer()->okButton()->isVisible());
    QTest::keyClick(w.form.textViewer()->textArea(), Qt::Key_Escape);
    QVERIFY(w.form.isVisible());
}

// scanDevices is called directly with a hook for the report, so the test sees the order of report
// and beeps without the panel.
void SecondaryWindowTest::scanShowsItsReportBeforeTheBeeps() {
    Form2 w;
    w.fx.addRow(QStringLiteral("1"), true);
    w.fx.addRow(QStringLiteral("2"), true);
    // Only the exact poll for address 2 gets a reply, one byte 20 ms later, so address 1 stays
    // unconnected.
    w.fx.port.onWrite([](const QByteArray& bytes, test::FakeSerialPort& port) {
        if (bytes == hex("5A 5B 02 16 01 02"))
            port.replyAt(port.clock().nowMs() + 20, hex("02"));
    });
    int beepsAtReport = -1;
    ScanHooks hooks;
    // The hook records the beep count at the moment the report is shown: none then, three by the
    // end of the scan.
    hooks.showReport = [&](const ScanResult& result) {
        w.form.showReport(result.report);
        beepsAtReport = w.fx.op.beeps;
    };
    const ScanResult result = scanDevices(w.fx.context, hooks);

    QCOMPARE(result.outcome, SendOutcome::Sent);
    QCOMPARE(beepsAtReport, 0);
    QCOMPARE(w.fx.op.beeps, 3);
    QVERIFY(w.form.isVisible());
    // The text is split on \n and only the first seven lines are compared.
    const QStringList lines = w.form.textViewer()->textArea()->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.mid(0, 7),
             (QStringList{"您共选择了2个设备", "已连接设备：1个", "未连接设备：1个", "",
                          "已连接设备地址码包括：[2]、", "", "未连接设备地址码包括：[1]、"}));
    QCOMPARE(w.fx.op.windowEnabledLog, QList<bool>{false});
    w.form.close();
    QCOMPARE(w.fx.op.windowEnabledLog, (QList<bool>{false, true}));
}

void SecondaryWindowTest::factoryResetOpensInDesignState() {
    Form2 w;
    // The same checks run twice, the second time after the operator changed every field and left,
    // which proves each opening starts from the design state.
    for (int opening = 0; opening < 2; ++opening) {
        w.form.openFactoryReset();
        QVERIFY(w.form.isVisible());
        QCOMPARE(visibleNames(w.form), (QStringList{"Frame1", "Label3", "Text1", "Command1"}));
        QCOMPARE(w.find<QGroupBox>("Frame1")->title(), QStringLiteral("请选择恢复出厂选项"));
        QCOMPARE(w.find<QCheckBox>("Check1_0")->text(), QStringLiteral("删除所有连接设备的开机字幕"));
        QCOMPARE(w.find<QCheckBox>("Check1_1")->text(), QStringLiteral("修改所有连接设备的通信波特率为："));
        QCOMPARE(w.find<QPushButton>("Command2_0")->text(), QStringLiteral("退出"));
        QCOMPARE(w.find<QPushButton>("Command2_1")->text(), QStringLiteral("确定"));
        QCOMPARE(w.find<QLabel>("Label3")->text(), QStringLiteral("输入十进制0-62地址码："));
        QCOMPARE(w.find<QLineEdit>("Text1")->text(), QStringLiteral("0"));
        QCOMPARE(w.find<QPushButton>("Command1")->text(), QStringLiteral("写入地址"));
        QVERIFY(!w.form.factoryResetPage()->deleteOption()->isChecked());
        QVERIFY(!w.form.factoryResetPage()->speedOption()->isChecked());
        QComboBox* speeds = w.form.factoryResetPage()->speedList();
        QVERIFY(!speeds->isEditable());
        QCOMPARE(speeds->count(), 8);
        QCOMPARE(speeds->itemText(0), QStringLiteral("1200"));
        QCOMPARE(speeds->itemText(7), QStringLiteral("115200"));
        QCOMPARE(speeds->currentText(), QStringLiteral("4800"));
        // The label shows the chosen speed with a leading space and "BPS".
        QCOMPARE(w.form.factoryResetPage()->speedLabel()->text(), QStringLiteral(" 4800BPS"));
        // The speed list stays disabled until the speed option is ticked.
        QVERIFY(!speeds->isEnabled());

        // The operator changes everything; the next opening starts over.
        w.form.factoryResetPage()->deleteOption()->click();
        w.form.factoryResetPage()->speedOption()->click();
        QVERIFY(speeds->isEnabled());
        speeds->setCurrentIndex(6);
        QCOMPARE(w.form.factoryResetPage()->speedLabel()->text(), QStringLiteral(" 57600BPS"));
        // Unticking the option disables the list again, and the next click ticks it once more
        // before leaving.
        w.form.factoryResetPage()->speedOption()->click();
        QVERIFY(!speeds->isEnabled());
        w.form.factoryResetPage()->speedOption()->click();
        w.find<QLineEdit>("Text1")->setText(QStringLiteral("12"));
        // Leaving closes the window without writing or asking anything.
        w.click(w.form.factoryResetPage()->leaveButton());
        QVERIFY(!w.form.isVisible());
    }
    QVERIFY(w.fx.port.events().isEmpty());
    QVERIFY(w.fx.op.questions.isEmpty());
}

void SecondaryWindowTest::factoryResetSpeedGoesOutAtEverySpeed() {
    Form2 w;
    QStringList settingsAtWrite;
    // The port's settings are recorded at each write, so the test knows the speed every frame went
    // out at.
    w.fx.port.onWrite([&settingsAtWrite](const QByteArray&, test::FakeSerialPort& port) {
        settingsAtWrite.append(port.openSettings());
    });
    w.form.openFactoryReset();
    w.form.factoryResetPage()->speedOption()->click();
    w.form.factoryResetPage()->speedList()->setCurrentIndex(3);
    w.form.factoryResetPage()->deleteOption()->click();
    // The one question is answered yes.
    w.fx.op.answers = {true};
    w.click(w.form.factoryResetPage()->applyButton());

    QList<QByteArray> frames;
    for (const auto& write : w.fx.port.writes())
        frames.append(write.bytes);
    // The speed frame goes out once at each of the eight speed entries, then the delete frame
    // follows. The frame's last byte, 03, is the chosen index 3.
    QList<QByteArray> expected(8, hex("5A 5B FF 17 77 03"));
    expected.append(hex("5A 5B FF 15 06 00"));
    QCOMPARE(frames, expected);
    QStringList speeds;
    for (const QString& speed : PortChoice::speedEntries())
        speeds.append(speed + QStringLiteral(",N,8,1"));
    speeds.append(QStringLiteral("9600,N,8,1")); // the delete goes out at the new speed
    QCOMPARE(settingsAtWrite, speeds);
    // BTL.TXT stores the index "3", and the port ends at 9600,N,8,1, the entry at index 3.
    QCOMPARE(w.fx.saveFile(QStringLiteral("BTL.TXT")), QByteArray("3"));
    QCOMPARE(w.fx.ports.settings(), QStringLiteral("9600,N,8,1"));
    QVERIFY(!w.form.isVisible());
    // The only change to the main window is being enabled once, at the close.
    QCOMPARE(w.fx.op.windowEnabledLog, QList<bool>{true});
}

void SecondaryWindowTest::factoryResetClosesAsTheOutcomeSays_data() {
    QTest::addColumn<bool>("deleteBoot");
    QTest::addColumn<bool>("changeSpeed");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<bool>("portFails");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("staysOpen");

    const QByteArray none;
    // With nothing chosen, no question is asked, an error is shown, nothing is written and the
    // window stays open.
    QTest::newRow("nothing chosen") << false << false << QList<bool>{true} << false << none
                                    << QStringList{kNothingChosen} << true;
    // Answering no writes nothing, shows no message and keeps the window open.
    QTest::newRow("answered no") << true << true << QList<bool>{false} << false << none << QStringList{}
                                 << true;
    QTest::newRow("delete only") << true << false << QList<bool>{true} << false << hex("5A 5B FF 15 06 00")
                                 << QStringList{} << false;
    // When the open fails, the port failure's message is shown and the window closes anyway.
    QTest::newRow("port does not open") << true << false << QList<bool>{true} << true << none
                                        << QStringList{QStringLiteral("port gone")} << false;
}

void SecondaryWindowTest::factoryResetClosesAsTheOutcomeSays() {
    QFETCH(bool, deleteBoot);
    QFETCH(bool, changeSpeed);
    QFETCH(QList<bool>, answers);
    QFETCH(bool, portFails);
    QFETCH(QByteArray, written);
    QFETCH(QStringList, messages);
    QFETCH(bool, staysOpen);

    Form2 w;
    w.form.openFactoryReset();
    w.form.factoryResetPage()->deleteOption()->setChecked(deleteBoot);
    w.form.factoryResetPage()->speedOption()->setChecked(changeSpeed);
    w.fx.op.answers = answers;
    if (portFails)
        w.fx.port.failNextOpen(PortFailure::kPortInUse, QStringLiteral("port gone"));
    const qint64 start = w.fx.clock.nowMs();
    w.click(w.form.factoryResetPage()->applyButton());

    QCOMPARE(w.fx.port.written(), written);
    QCOMPARE(w.fx.op.messages.size(), messages.size());
    // In the port row only the number of messages is compared, because the text comes from the
    // failure.
    if (!messages.isEmpty() && !portFails)
        QCOMPARE(w.fx.op.messageTexts(), messages);
    QCOMPARE(w.form.isVisible(), staysOpen);
    if (!written.isEmpty()) {
        QCOMPARE(w.fx.op.statusLog.mid(0, 1), QStringList{QStringLiteral("\r\n正在修改…")});
        // The first write comes at least 1000 ms of virtual time after the click.
        QVERIFY(w.fx.port.writes().first().atMs - start >= 1000);
    }
    // No row completes a speed change, because the one with the speed ticked is answered no, so
    // BTL.TXT is never stored.
    QCOMPARE(w.fx.saveFile(QStringLiteral("BTL.TXT")), std::optional<QByteArray>{});
}

void SecondaryWindowTest::addressBoxChecksEveryChange_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");

    QTest::newRow("62") << "62" << QString() << "62";
    QTest::newRow("63") << "63" << kAboveLimit << "0";
    QTest::newRow("cleared") << "" << kNotANumber << "0";
    QTest::newRow("letters") << "1a" << kNotANumber << "0";
    QTest::newRow("negative") << "-1" << kNotANumber << "0";
    QTest::newRow("fraction") << "1.5" << kNotANumber << "0";
}

void SecondaryWindowTest::addressBoxChecksEveryChange() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, shown);

    Form2 w;
    w.form.openWriteAddress();
    QLineEdit* box = w.form.writeAddressPage()->addressBox();
    // The box is set to "5" and the operator cleared first, so only the change to the typed text
    // counts. The cleared row is then a real change from "5" to empty.
    box->setText(QStringLiteral("5"));
    w.fx.op.clear();
    // setText rather than typing shows the check runs on a change made in code too.
    box->setText(typed);
    QCOMPARE(box->text(), shown);
    QCOMPARE(w.fx.op.messageTexts(), message.isEmpty() ? QStringList{} : QStringList{message});
    if (!message.isEmpty()) {
        QCOMPARE(w.fx.op.messages.first().title, QStringLiteral("错误"));
        QCOMPARE(w.fx.op.messages.first().icon, Operator::Icon::Error);
    }
    QVERIFY(w.fx.port.events().isEmpty());
}

void SecondaryWindowTest::writeAddressSendsAndCloses_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("addressBox");
    QTest::addColumn<bool>("byEnter"); // the write button is the window's default button

    // The typed decimal ends the frame as one byte: 17 is 0x11 and 62 is 0x3E.
    QTest::newRow("17, yes") << "17" << true << hex("5A 5B FF 11 00 11") << "17" << false;
    // Answering no writes nothing and leaves the addressing option's box at "0".
    QTest::newRow("17, no") << "17" << false << QByteArray() << "0" << false;
    QTest::newRow("62, yes") << "62" << true << hex("5A 5B FF 11 00 3E") << "62" << true;
}

void SecondaryWindowTest::writeAddressSendsAndCloses() {
    QFETCH(QString, typed);
    QFETCH(bool, answer);
    QFETCH(QByteArray, written);
    QFETCH(QString, addressBox);
    QFETCH(bool, byEnter);

    Form2 w;
    w.form.openWriteAddress();
    QCOMPARE(visibleNames(w.form), (QStringList{"Label4", "Label3", "Text1", "Command1"}));
    QCOMPARE(w.form.writeAddressPage()->channelNote()->text(),
             QStringLiteral("注意: 这个操作将自动分配4路地址码，分别为：\r\n\r\n"
                            "   （输入框的数值 X 4）+ 通道号（0~3）"));
    w.form.writeAddressPage()->addressBox()->setText(typed);
    w.fx.op.clear();
    w.fx.op.answers = {answer};
    if (byEnter)
        QTest::keyClick(w.form.writeAddressPage()->addressBox(), Qt::Key_Return);
    else
        w.click(w.form.writeAddressPage()->writeButton());

    QCOMPARE(w.fx.port.written(), written);
    // A confirmed write puts the typed address into the addressing option's box.
    QCOMPARE(w.fx.addressing.addressBox(), addressBox);
    QVERIFY(w.fx.op.messages.isEmpty());
    // Exactly one question is asked, and it is system-modal, whether the write is started by the
    // button or by Enter.
    QCOMPARE(w.fx.op.questions.size(), 1);
    QCOMPARE(w.fx.op.questions.first().text,
             QStringLiteral("向设备写入地址码时不能有多台设备连接\r\n\r\n确认只有单台设备连接吗？"));
    QCOMPARE(w.fx.op.questions.first().title, QStringLiteral("向设备写入地址码"));
    QVERIFY(w.fx.op.questions.first().systemModal);
    // Whatever the answer the window closes, and the next opening starts from "0".
    QVERIFY(!w.form.isVisible());
    w.form.openWriteAddress();
    // Reopening starts from "0" whatever was typed before.
    QCOMPARE(w.form.writeAddressPage()->addressBox()->text(), QStringLiteral("0"));
}

QTEST_MAIN(SecondaryWindowTest)
#include "tst_secondarywindow.moc"
