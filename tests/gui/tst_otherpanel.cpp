// The "其它" panel, its toggle and the quick commands on the fake port: every menu entry's bytes
// or request, the last-operation label, "操作完成" only after a send, the three lists' entries and
// the outline button.
#include "gui/maintenance/otherpanel.h"
#include "gui/maintenance/quickcommands.h"
#include "maintenance/displaycontrol.h"
#include "support/linkfixture.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QMetaMethod>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>
#include <map>
#include <memory>

using namespace cdesk;
using test::hex;

namespace {

// flashed() searches the status log for this exact text, leading CR LF included, so a log holding
// the words without that line break does not count as a reported success.
const QString kDone = QStringLiteral("\r\n操作完成");

// The panel, its toggle and the quick commands in one window, with stand-ins for the address
// book and the port status frame the panel replaces.
struct Panel : test::LinkFixture {
    // Declared first because members are built in declaration order, and the widgets below take it
    // as parent in their initialisers; Qt parent ownership then deletes book, portFrame, panel and
    // toggle along with it.
    QWidget window;
    QWidget* book = new QWidget(&window);
    QWidget* portFrame = new QWidget(&window);
    // context belongs to the LinkFixture base, which is built before any member, so it is ready
    // for both the panel and the quick commands.
    OtherPanel* panel = new OtherPanel(context, &window);
    // The toggle takes the panel by reference, so panel must stay declared above it.
    OtherPanelToggle* toggle = new OtherPanelToggle(*panel, &window);
    QuickCommands quick{context, &window};
    // Keyed by signal name; std::map keeps the names sorted, which fixes the order emitted()
    // reports them in.
    std::map<QByteArray, std::unique_ptr<QSignalSpy>> spies; // every signal of the panel

    Panel() {
        book->setObjectName(QStringLiteral("Frame13"));
        portFrame->setObjectName(QStringLiteral("Frame9"));
        // Putting the quick buttons and lists in the window's layout makes them children of
        // window, which is what lets quickCaptionButtons find them with findChild.
        auto* top = new QHBoxLayout;
        top->addWidget(quick.captionsOffButton());
        top->addWidget(quick.captionsOnButton());
        top->addWidget(quick.videoButton());
        top->addWidget(quick.outlineList());
        top->addWidget(quick.outlineButton());
        auto* layout = new QVBoxLayout(&window);
        layout->addLayout(top);
        layout->addWidget(book);
        layout->addWidget(portFrame);
        layout->addWidget(panel);
        layout->addWidget(toggle);
        // While the panel is open the toggle hides these two, and while it is closed it shows them
        // again, as toggleSwapsThePanelAndTheAddressBook checks.
        toggle->setReplacedWidgets({book, portFrame});
        // Without this connection, entry 11 would only emit its request, and the display item menu
        // that everyEntryOnce and displayItemList expect to see would stay hidden.
        QObject::connect(panel, &OtherPanel::displayItemListRequested, &quick,
                         &QuickCommands::showDisplayItemMenu);
        // Starting at methodOffset skips the methods inherited from QWidget, so only signals
        // OtherPanel declares itself get a spy, and a newly added signal is covered with no edit
        // here.
        const QMetaObject& meta = OtherPanel::staticMetaObject;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
            if (meta.method(i).methodType() == QMetaMethod::Signal)
                spies[meta.method(i).name()] = std::make_unique<QSignalSpy>(panel, meta.method(i));
        // isVisible is false for every widget of a window that was never shown, so the visibility
        // checks need this.
        window.show();
    }

    // Only a click on the toggle, so calling it on an open panel closes it again; the toggle test
    // relies on that.
    void open() { QTest::mouseClick(toggle, Qt::LeftButton); }
    void clickEntry(int index) { QTest::mouseClick(panel->entry(index), Qt::LeftButton); }
    QList<QByteArray> writes() const { return port.writtenBlocks(); }
    bool flashed() const { return op.statusLog.contains(kDone); }
    // The signals emitted, with their counts.
    QStringList emitted() const {
        QStringList names;
        for (const auto& [name, spy] : spies)
            if (spy->count() > 0)
                names.append(QString::fromLatin1(name) +
                             (spy->count() > 1 ? "×" + QString::number(spy->count()) : ""));
        return names;
    }
    // Rows are added before the mode switches to Queue; with an empty list only the mode changes,
    // leaving a queue with nothing in it.
    void queueOf(const QStringList& addresses) {
        for (const QString& a : addresses)
            addRow(a, true);
        addressing.setMode(AddressingMode::Queue);
    }
    QAction* menuEntry(QMenu* menu, int index) const { return menu->actions().at(index); }
};

// One text per expected write, each run through hex() so the list compares directly with
// writtenBlocks().
QList<QByteArray> frames(std::initializer_list<const char*> texts) {
    QList<QByteArray> list;
    for (const char* t : texts)
        list.append(hex(t));
    return list;
}

} // namespace

class OtherPanelTest : public QObject {
    Q_OBJECT
private slots:
    void everyEntryOnce_data();
    void everyEntryOnce();
    void commandEntriesWithNothingTickedNeverReportSuccess();
    void queueGoesInTheFrameOrAfterIt();
    void speedChangeNeedsBothAnswers();
    void quickCaptionButtons_data();
    void quickCaptionButtons();
    void displayItemList_data();
    void displayItemList();
    void displayItemsToOneAddressAndOnAClosedPort();
    void videoList_data();
    void videoList();
    void outlineButtonSendsTheChoiceBroadcast_data();
    void outlineButtonSendsTheChoiceBroadcast();
    void toggleSwapsThePanelAndTheAddressBook();
};

// Rows are not in index order; the row name carries both index and caption so a failing row is
// easy to spot, and the caption's leading numbered character is what the label check strips.
void OtherPanelTest::everyEntryOnce_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("group"); // Frame3_group holds the entry; -1 the help frame
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QByteArray>("frame"); // broadcast; empty when the entry sends nothing itself
    QTest::addColumn<QString>("signal");
    // An empty signal means the entry is expected to emit no panel signal at all.
    auto row = [](int index, int group, const char* caption, const char* frame, const char* signal = "") {
        QTest::addRow("%d %s", index, caption)
            << index << group << QString::fromUtf8(caption) << hex(frame) << QString::fromLatin1(signal);
    };
    row(10, 0, "⒈ 修改设备地址", "", "writeAddressRequested");
    row(5, 0, "⒉ 修改波特率", "", "speedListRequested"); // both questions answered "Yes"
    row(6, 0, "⒊ 指定地址静止字幕", "", "staticCaptionRequested");
    row(7, 0, "⒋ 读出设备4路参数", "", "readChannelParametersRequested");
    row(9, 0, "⒌ 恢复出厂", "", "factoryResetRequested");
    row(11, 1, "⒍ 设置开机字幕显示项目", "", "displayItemListRequested");
    row(8, 1, "⒎ 指定地址当前字幕信息", "", "statusReportRequested");
    row(2, 1, "⒏ 关闭字幕", "5A5B FF 19 00 00");
    row(3, 1, "⒐ 恢复字幕", "5A5B FF 19 01 00");
    row(4, 1, "⒑ 设备重启", "5A5B FF 15 05 00");
    row(0, 2, "⒒ 取消间歇滚动", "5A5B FF 13 00 08 00");
    row(1, 2, "⒓ 恢复间歇滚动", "5A5B FF 13 00 0A 00");
    row(12, 2, "⒔ 关闭静止字幕", "5A5B FF 13 00 0C 00");
    row(13, 2, "⒕ 打开静止字幕", "5A5B FF 13 00 0D 00");
    row(14, 2, "⒖ 打开滚动", "5A5B FF 13 00 10 00");
    row(15, 3, "⒗ 关闭台标/角标", "5A5B FF 13 00 0E 00");
    row(16, 3, "⒘ 打开台标/角标", "5A5B FF 13 00 0F 00");
    row(17, 3, "⒙ 关滚动及其间歇功能", "5A5B FF 13 00 09 00");
    row(18, 3, "⒚ 开滚动及其间歇功能", "5A5B FF 13 00 0A 00");
    row(19, 3, "⒛ 不停滚动", "5A5B FF 13 00 11 00");
    row(20, -1, "使用帮助", "", "helpRequested");
}

void OtherPanelTest::everyEntryOnce() {
    QFETCH(int, index);
    QFETCH(int, group);
    QFETCH(QString, caption);
    QFETCH(QByteArray, frame);
    QFETCH(QString, signal);
    Panel p;
    p.open();
    // Two Yes answers let entry 5 get past both confirmations; speedChangeNeedsBothAnswers covers
    // the refusals.
    p.op.answers = {true, true};
    // Entries are looked up by the object name Label2_<index>, so the index column also has to
    // match the widget's name suffix.
    QLabel* entry = p.window.findChild<QLabel*>(QStringLiteral("Label2_%1").arg(index));
    QVERIFY(entry);
    QCOMPARE(entry->text(), caption);
    QWidget* holder = group < 0 ? p.panel->helpFrame() : p.panel->group(group);
    QCOMPARE(holder->objectName(),
             group < 0 ? QStringLiteral("Shape3") : QStringLiteral("Frame3_%1").arg(group));
    QVERIFY(holder->isAncestorOf(entry));

    p.clickEntry(index);

    // An empty frame means no write at all, not a single empty write.
    QCOMPARE(p.writes(), frame.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{frame});
    QCOMPARE(p.flashed(), !frame.isEmpty());
    // The comparison is exact, so an entry may emit its one expected signal once and no other
    // panel signal.
    QCOMPARE(p.emitted(), signal.isEmpty() ? QStringList{} : QStringList{signal});
    QVERIFY(p.op.messages.isEmpty());
    // mid(1) drops only the numbered character, so "⒏ 关闭字幕" becomes " 关闭字幕" and the label reads "
    // 最后一次操作 → " followed by that, space included; the help entry leaves the label at "其它功能".
    QCOMPARE(p.panel->lastOperationLabel()->text(),
             index == kHelpEntryIndex ? QStringLiteral("其它功能") : " 最后一次操作 → " + caption.mid(1));
    // first() is the argument list of the first emission: the readme file name, then the title.
    if (index == kHelpEntryIndex)
        QCOMPARE(p.spies.at("helpRequested")->first(),
                 (QVariantList{QStringLiteral("other_readme.txt"), QStringLiteral("其他功能")}));
    if (index == 11) // the list drops down at the entry
        QVERIFY(p.quick.displayItemMenu()->isVisible());
}

// A Queue with no rows: each command-sending entry must be refused with a message, must not report
// success, and must still update the last-operation label.
void OtherPanelTest::commandEntriesWithNothingTickedNeverReportSuccess() {
    Panel p;
    p.open();
    p.queueOf({});
    for (const MaintenanceEntry& entry : maintenanceEntries()) {
        if (!entry.sendsCommand())
            continue;
        // Clearing before each click makes the message check apply to this entry alone.
        p.op.clear();
        p.clickEntry(entry.index);
        QVERIFY2(!p.op.messages.isEmpty(), qPrintable(entry.caption)); // the addressing refused
        QVERIFY2(!p.flashed(), qPrintable(entry.caption));
        QCOMPARE(p.panel->lastOperationLabel()->text(), " 最后一次操作 → " + entry.caption.mid(1));
    }
    // The port record is never cleared in the loop, so this covers every entry clicked above.
    QVERIFY(p.port.writes().isEmpty());
}

void OtherPanelTest::queueGoesInTheFrameOrAfterIt() {
    Panel p;
    p.open();
    // With addresses 4 and 9 queued, the byte that is 00 in the broadcast frame reads 02, followed
    // by 04 09.
    p.queueOf({"4", "9"});
    p.clickEntry(19); // ⒛ 不停滚动: the queue in the same write
    QCOMPARE(p.writes(), frames({"5A5B FF 13 00 11 02 04 09"}));
    QVERIFY(p.flashed());
    // Cleared so that the next comparison sees only the second click's writes.
    p.port.clearRecord();
    p.clickEntry(2); // ⒏ 关闭字幕: the queue as a second write
    QCOMPARE(p.writes(), frames({"5A5B FF 19 00 02", "04 09"}));
}

void OtherPanelTest::speedChangeNeedsBothAnswers() {
    const QList<QList<bool>> scripts{{false}, {true, false}};
    // The first script refuses at the first question and the second at the second; a fresh Panel
    // per script keeps the questions from piling up, and the count equal to the answers shows
    // asking stops at the first No.
    for (const QList<bool>& answers : scripts) {
        Panel p;
        p.open();
        p.op.answers = answers;
        p.clickEntry(5);
        QCOMPARE(p.op.questions.size(), answers.size());
        QVERIFY(p.emitted().isEmpty());
        QVERIFY(p.port.writes().isEmpty());
    }
    Panel p;
    p.open();
    p.op.answers = {true, true};
    p.clickEntry(5);
    QCOMPARE(p.op.questions.size(), 2);
    QVERIFY(p.op.questions.at(0).text.startsWith(
        QStringLiteral("警告：修改波特率操作只能在有线通信的情况下进行")));
    QVERIFY(p.op.questions.at(0).text.endsWith(QStringLiteral("\r\n\r\n您确定要修改吗？")));
    QCOMPARE(p.op.questions.at(1).text, QStringLiteral("最后一次确定，真的要修改吗？"));
    for (const auto& q : p.op.questions) {
        QCOMPARE(q.title, QString());
        QCOMPARE(q.icon, Operator::Icon::Question);
    }
    QCOMPARE(p.emitted(), QStringList{"speedListRequested"});
}

void OtherPanelTest::quickCaptionButtons_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("off") << "Command11_1"
                         << "关闭字幕" << hex("5A5B FF 19 00 00");
    QTest::newRow("on") << "Command11_2"
                        << "恢复字幕" << hex("5A5B FF 19 01 00");
}

void OtherPanelTest::quickCaptionButtons() {
    QFETCH(QString, button);
    QFETCH(QString, caption);
    QFETCH(QByteArray, frame);
    Panel p;
    auto* b = p.window.findChild<QPushButton*>(button);
    QVERIFY(b);
    QCOMPARE(b->text(), caption);
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(p.writes(), QList<QByteArray>{frame});
    QVERIFY(p.flashed());
    // The button's own pause comes on top of the command.
    Panel direct;
    // Byte 4 of "5A5B FF 19 01 00" is 01, so the "on" row calls switchCaptions with true and the
    // "off" row, whose byte 4 is 00, with false.
    switchCaptions(direct.context, frame.at(4) == 1);
    QCOMPARE(direct.writes(), QList<QByteArray>{frame});
    // The two fixtures' clocks differ by exactly kPauseMs, so the click adds that pause on top of
    // whatever switchCaptions itself spends.
    QCOMPARE(p.clock.nowMs() - direct.clock.nowMs(), QuickCommands::kPauseMs);
}

void OtherPanelTest::displayItemList_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("frame"); // broadcast; empty: nothing is sent
    // 18 entries: rows 0–7 carry 01 in the fifth byte and rows 9–16 carry 00, each with the sixth
    // byte equal to the row number modulo 9; rows 8 and 17 send nothing.
    const char* expected[] = {
        "5A5B FF 13 01 00 00", "5A5B FF 13 01 01 00", "5A5B FF 13 01 02 00",
        "5A5B FF 13 01 03 00", "5A5B FF 13 01 04 00", "5A5B FF 13 01 05 00",
        "5A5B FF 13 01 06 00", "5A5B FF 13 01 07 00", "",
        "5A5B FF 13 00 00 00", "5A5B FF 13 00 01 00", "5A5B FF 13 00 02 00",
        "5A5B FF 13 00 03 00", "5A5B FF 13 00 04 00", "5A5B FF 13 00 05 00",
        "5A5B FF 13 00 06 00", "5A5B FF 13 00 07 00", "",
    };
    for (int i = 0; i < int(std::size(expected)); ++i)
        QTest::addRow("%d", i) << i << hex(expected[i]);
}

void OtherPanelTest::displayItemList() {
    QFETCH(int, index);
    QFETCH(QByteArray, frame);
    Panel p;
    QComboBox* list = p.quick.displayItemList();
    QCOMPARE(list->objectName(), QStringLiteral("Combo20"));
    QCOMPARE(list->count(), 18);
    // The list starts on entry 7 and stays hidden; only the menu dropped down by entry 11 is
    // shown.
    QCOMPARE(list->currentIndex(), 7);
    QVERIFY(!list->isVisible());
    p.open();
    p.clickEntry(11);
    QMenu* menu = p.quick.displayItemMenu();
    QVERIFY(menu->isVisible());
    QCOMPARE(p.menuEntry(menu, index)->text(), list->itemText(index));

    // Triggering an action must close the menu, move the hidden list to the same index and send
    // that row's frame.
    p.menuEntry(menu, index)->trigger();

    QVERIFY(!menu->isVisible());
    QCOMPARE(list->currentIndex(), index);
    QCOMPARE(p.writes(), frame.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{frame});
    QCOMPARE(p.flashed(), !frame.isEmpty());
    QVERIFY(p.op.messages.isEmpty());
}

void OtherPanelTest::displayItemsToOneAddressAndOnAClosedPort() {
    Panel p;
    p.addressing.setMode(AddressingMode::OneAddress);
    p.addressing.setAddressBox(QStringLiteral("6"));
    // Row 13's broadcast frame is "5A5B FF 13 00 04 00"; with one address "6" the FF reads 06
    // instead.
    p.quick.chooseDisplayItem(13); // 仅开台标（不保存）
    QCOMPARE(p.writes(), frames({"5A5B 06 13 00 04 00"}));

    p.port.clearRecord();
    // Showing port 0, labelled "关闭", makes the next choice send nothing and raise no message
    // either.
    p.ports.showPort(0); // "关闭": the choice does nothing at all
    p.quick.chooseDisplayItem(7);
    QVERIFY(p.port.writes().isEmpty());
    QVERIFY(p.op.messages.isEmpty());
}

void OtherPanelTest::videoList_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("frame");
    // Nine entries; the last sends nothing.
    const char* expected[] = {"5A5B FF 14 00 00", "5A5B FF 14 01 00", "5A5B FF 14 02 00",
                              "5A5B FF 14 03 00", "5A5B FF 14 04 00", "5A5B FF 14 05 00",
                              "5A5B FF 14 06 00", "5A5B FF 14 07 00", ""};
    for (int i = 0; i < int(std::size(expected)); ++i)
        QTest::addRow("%d", i) << i << hex(expected[i]);
}

void OtherPanelTest::videoList() {
    QFETCH(int, index);
    QFETCH(QByteArray, frame);
    Panel p;
    QComboBox* list = p.quick.videoList();
    QCOMPARE(list->objectName(), QStringLiteral("Combo30"));
    QCOMPARE(list->count(), 9);
    // The list stays hidden and disabled until the video button is clicked; the click alone shows
    // the menu and places the list over the button at the same x and width without writing
    // anything.
    QVERIFY(!list->isEnabled());
    QVERIFY(!list->isVisible());
    QCOMPARE(p.quick.videoButton()->text(), QStringLiteral("视频选择"));

    QTest::mouseClick(p.quick.videoButton(), Qt::LeftButton);
    QMenu* menu = p.quick.videoMenu();
    QVERIFY(menu->isVisible());
    QVERIFY(list->isVisible());
    QVERIFY(list->isEnabled());
    QCOMPARE(list->x(), p.quick.videoButton()->x());
    QCOMPARE(list->width(), p.quick.videoButton()->width());
    QVERIFY(p.port.writes().isEmpty());

    p.menuEntry(menu, index)->trigger();

    QCOMPARE(list->currentIndex(), index);
    QVERIFY(list->isVisible()); // the list stays
    QCOMPARE(p.writes(), frame.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{frame});
    QCOMPARE(p.flashed(), !frame.isEmpty());
    QVERIFY(p.op.messages.isEmpty());
}

void OtherPanelTest::outlineButtonSendsTheChoiceBroadcast_data() {
    QTest::addColumn<int>("choice");
    QTest::addColumn<QByteArray>("frame");
    // Outline frames have four bytes, the fourth being the chosen index: 8 gives 08, 10 gives 0A.
    QTest::newRow("外屏") << 0 << hex("5A5B FF 14 00");
    QTest::newRow("内白") << 8 << hex("5A5B FF 14 08");
    QTest::newRow("描边") << 10 << hex("5A5B FF 14 0A");
}

void OtherPanelTest::outlineButtonSendsTheChoiceBroadcast() {
    QFETCH(int, choice);
    QFETCH(QByteArray, frame);
    Panel p;
    // The addressing plays no part.
    p.addressing.setMode(AddressingMode::OneAddress);
    p.addressing.setAddressBox(QStringLiteral("6"));
    QComboBox* list = p.quick.outlineList();
    QCOMPARE(list->objectName(), QStringLiteral("Combo28"));
    QVERIFY(!list->isEditable());
    QCOMPARE(list->count(), 11);
    QCOMPARE(list->currentIndex(), 0);
    QCOMPARE(p.quick.outlineButton()->objectName(), QStringLiteral("Command9"));
    list->setCurrentIndex(choice);
    QTest::mouseClick(p.quick.outlineButton(), Qt::LeftButton);
    QCOMPARE(p.writes(), QList<QByteArray>{frame});
    // Unlike the other commands, the outline button leaves the status log empty, so no "操作完成"
    // appears.
    QVERIFY(p.op.statusLog.isEmpty());
}

void OtherPanelTest::toggleSwapsThePanelAndTheAddressBook() {
    Panel p;
    auto* label19 = p.window.findChild<QLabel*>(QStringLiteral("Label19"));
    auto* help = p.panel->entry(kHelpEntryIndex);
    auto* frame1 = p.window.findChild<QFrame*>(QStringLiteral("Frame1"));
    QVERIFY(label19 && help && frame1);
    // The toggle reads "其它功能" only before its first click; afterwards its text alternates between
    // "收起其他功能" while open and "打开其他功能" while closed.
    QCOMPARE(p.toggle->objectName(), QStringLiteral("Label8"));
    QCOMPARE(p.toggle->text(), QStringLiteral("其它功能"));
    QCOMPARE(label19->text(), QStringLiteral("其它功能"));
    const auto shown = [&] {
        return QList<bool>{frame1->isVisible(), label19->isVisible(),
                           help->isVisible(),   p.panel->helpFrame()->isVisible(),
                           p.book->isVisible(), p.portFrame->isVisible()};
    };
    QCOMPARE(shown(), (QList<bool>{false, false, false, false, true, true}));
    QVERIFY(!p.toggle->isOpen());

    // Two rounds check that the panel reopens after being closed, not just that it opens once.
    for (int round = 0; round < 2; ++round) {
        p.open();
        QCOMPARE(p.toggle->text(), QStringLiteral("收起其他功能"));
        QCOMPARE(shown(), (QList<bool>{true, true, true, true, false, false}));
        QVERIFY(p.toggle->isOpen());

        p.open();
        QCOMPARE(p.toggle->text(), QStringLiteral("打开其他功能"));
        QCOMPARE(shown(), (QList<bool>{false, false, false, false, true, true}));
        QVERIFY(!p.toggle->isOpen());
    }
}

// QTEST_MAIN supplies main() and the application object; the moc include is needed because the
// Q_OBJECT test class is declared in this .cpp file.
QTEST_MAIN(OtherPanelTest)
#include "tst_otherpanel.moc"
