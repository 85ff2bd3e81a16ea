// The scroll parameter panel on the fake port and the virtual clock: what opening it shows, what
// "设置" sends and stores, the typed boxes and "返回".
#include "addressbook/addressing.h"
#include "gui/maintenance/scrollparameterpanel.h"
#include "support/linkfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace cdesk;
using cdesk::test::hex;
using cdesk::test::LinkFixture;

namespace sp = cdesk::scrollparams;

namespace {

// The panel reads this file when it opens, and writes it when "设置" is clicked with 保存 ticked.
const QString kFile = QStringLiteral("GDCS.txt");
// A file stored by an earlier send.
const QString kEarlierFile = QStringLiteral("0A0100020300050801030005");
// This refusal is shown both for a typed position above 590 and for a stored position read back on
// opening.
const QString kPalMessage =
    QStringLiteral("Pal制式时，垂直位置的取值范围最大值为590，Ntsc制式时，取值范围最大值为490");
// This message covers a typed non-number and also a negative pause refused at the send.
const QString kPauseNotANumber = QStringLiteral("循环间隔时间必须为0-60000的十进制数");
// These are the Combo7 texts in list order 0..8 when no file is found, on the first opening or on
// any later one.
const QStringList kDefaultLists{"不停滚动", "字符较暗", "⒋蓝透明背景D", "25",         "12",
                                "11",       "1",        "外部视频输入", "循环切换5秒"};

// The texts Combo7(0..8) show.
QStringList listTexts(const ScrollParameterPanel& panel) {
    // The nine lists are read in the order of the sp::List values 0..8, and the expected string
    // lists follow that same order.
    QStringList out;
    for (int i = 0; i < 9; ++i)
        out.append(panel.list(static_cast<sp::List>(i))->currentText());
    return out;
}

QString savedText(const LinkFixture& fx) {
    // saveFile gives an optional. An absent file becomes "<missing>" so that a failed comparison
    // shows it plainly and is not mistaken for an empty file.
    const auto bytes = fx.saveFile(kFile);
    return bytes ? QString::fromLatin1(*bytes) : QStringLiteral("<missing>");
}

} // namespace

class ScrollParameterPanelTest : public QObject {
    Q_OBJECT
private slots:
    void firstOpeningShowsCaptionsAndDefaults();
    void openingTakesListsAndPositionFromTheFile_data();
    void openingTakesListsAndPositionFromTheFile();
    void setSendsFrameThenBlockAndStoresWhenTicked_data();
    void setSendsFrameThenBlockAndStoresWhenTicked();
    void typedBoxesCheckEveryChange_data();
    void typedBoxesCheckEveryChange();
    void refusedValueSendsNothing_data();
    void refusedValueSendsNothing();
    void backHidesAndAsksForTheSendPanel();
};

// A panel that is built but not opened has empty captions. Opening fills all eleven Label12
// captions and the defaults, and uses neither the port nor the operator.
void ScrollParameterPanelTest::firstOpeningShowsCaptionsAndDefaults() {
    LinkFixture fx;
    ScrollParameterPanel panel(fx.context);
    QCOMPARE(panel.objectName(), QStringLiteral("Frame15"));
    QCOMPARE(panel.title(), QStringLiteral("滚动参数设置"));
    QCOMPARE(panel.rowLabel(0)->text(), QString()); // the captions come with the opening
    panel.open();

    QStringList captions;
    for (int row = 0; row <= 10; ++row)
        captions.append(panel.findChild<QLabel*>(QStringLiteral("Label12_%1").arg(row))->text());
    QCOMPARE(captions, (QStringList{"滚动次数", "滚动垂直位置", "字符亮度", "背景条效果", "背景条上部高度",
                                    "背景条下部高度", "滚动速度", "水平偏移", "视频选择", "循环间歇时间(秒)",
                                    "无视频输入自动切换为"}));
    QCOMPARE(listTexts(panel), kDefaultLists);
    // Fixed lists: Combo7(0..8) hold every entry and take no typing.
    const QList<int> sizes{25, 6, 17, 46, 46, 16, 64, 8, 19};
    for (int i = 0; i < 9; ++i) {
        const auto* list = panel.findChild<QComboBox*>(QStringLiteral("Combo7_%1").arg(i));
        QVERIFY(list);
        QCOMPARE(list->count(), sizes[i]);
        QVERIFY(!list->isEditable());
    }
    // Text16 is the position box, starting at 85, and Text17 is the pause box, starting at 30.
    // Check6 starts ticked.
    QCOMPARE(panel.findChild<QLineEdit*>(QStringLiteral("Text16"))->text(), QStringLiteral("85"));
    QCOMPARE(panel.findChild<QLineEdit*>(QStringLiteral("Text17"))->text(), QStringLiteral("30"));
    QVERIFY(panel.findChild<QCheckBox*>(QStringLiteral("Check6"))->isChecked());
    QCOMPARE(panel.saveBox()->text(), QStringLiteral("保存"));
    QCOMPARE(panel.setButton()->text(), QStringLiteral("设置"));
    QCOMPARE(panel.findChild<QPushButton*>(QStringLiteral("Command10"))->text(), QStringLiteral("返回"));
    QVERIFY(fx.op.messages.isEmpty());
    // Opening reads only the store and never touches the port.
    QVERIFY(fx.port.events().isEmpty());
}

void ScrollParameterPanelTest::openingTakesListsAndPositionFromTheFile_data() {
    QTest::addColumn<QStringList>("fileLines"); // empty: no file
    QTest::addColumn<QStringList>("lists");
    QTest::addColumn<QString>("position");
    QTest::addColumn<QStringList>("messages");
    // With no file the lists go back to their defaults, but the position box keeps the "123" typed
    // before opening.
    QTest::newRow("no file: lists to defaults, position kept")
        << QStringList{} << kDefaultLists << QStringLiteral("123") << QStringList{};
    // Read by the first 22 digits of the joined lines.
    QTest::newRow("24 digits over three lines")
        << QStringList{"0A01", "0002030005", "0801030005"}
        << QStringList{"11次",    "字符较暗", "⒋蓝透明背景D", "0",           "5",
                       "8(默认)", "1",        "内部视频红屏", "内部视频黑屏"}
        << QStringLiteral("256") << QStringList{};
    // The largest stored values show the last entry of each list.
    QTest::newRow("last entries") << QStringList{"18000005102D2D0F3F0712"}
                                  << QStringList{"不停滚动", "黄色字符", "⒘无背景全透明", "45",          "45",
                                                 "最慢",     "63",       "内部视频黄屏",  "循环切换60秒"}
                                  << QStringLiteral("0") << QStringList{};
    // The fields a short file cannot fill keep their defaults and the position its text.
    QTest::newRow("short file") << QStringList{"0501"}
                                << QStringList{"6次", "字符较暗", "⒋蓝透明背景D", "25",         "12",
                                               "11",  "1",        "外部视频输入", "循环切换5秒"}
                                << QStringLiteral("123") << QStringList{};
    // The stored position goes through the box's check: 600 is refused and gives way to 70.
    QTest::newRow("position above 590") << QStringList{"1802580203190C0B010007"} << kDefaultLists
                                        << QStringLiteral("70") << QStringList{kPalMessage};
}

// Before opening, the test changes every list, the position, the pause and 保存, so the comparison
// shows exactly which fields opening overwrites.
void ScrollParameterPanelTest::openingTakesListsAndPositionFromTheFile() {
    QFETCH(QStringList, fileLines);
    QFETCH(QStringList, lists);
    QFETCH(QString, position);
    QFETCH(QStringList, messages);
    LinkFixture fx;
    // An empty fileLines leaves the store without the file, which is the "no file" row.
    if (!fileLines.isEmpty())
        fx.store.writeLines(kFile, fileLines);
    ScrollParameterPanel panel(fx.context);
    // What the operator changed since the last opening.
    for (int i = 0; i < 9; ++i)
        panel.list(static_cast<sp::List>(i))->setCurrentIndex(0);
    panel.positionBox()->setText(QStringLiteral("123"));
    panel.pauseBox()->setText(QStringLiteral("7"));
    panel.saveBox()->setChecked(false);

    panel.open();
    QCOMPARE(listTexts(panel), lists);
    // In the "position above 590" row the file holds 0258 where a default send stores 0055, that
    // is 600 in place of 85. Every other digit matches the default file, so the lists read back as
    // defaults.
    QCOMPARE(panel.positionBox()->text(), position);
    QCOMPARE(fx.op.messageTexts(), messages);
    // The pause and "保存" are never stored and stay as they were.
    QCOMPARE(panel.pauseBox()->text(), QStringLiteral("7"));
    QVERIFY(!panel.saveBox()->isChecked());
}

void ScrollParameterPanelTest::setSendsFrameThenBlockAndStoresWhenTicked_data() {
    // In the queue rows three rows are added with 3 and 7 ticked and 5 not, and Queue mode is
    // chosen. The frame then carries the ticked addresses and leaves out 5.
    QTest::addColumn<bool>("queue");
    QTest::addColumn<bool>("save");
    QTest::addColumn<int>("brightness");
    QTest::addColumn<int>("background");
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("pause");
    QTest::addColumn<QByteArray>("frame");
    // The frame is the first write and the block the second. Both the block and the file carry 590
    // as 02 4E and 60000 as EA 60, since 0x024E is 590 and 0xEA60 is 60000.
    QTest::addColumn<QByteArray>("block");
    // This is the expected GDCS.txt text after the click. It is kEarlierFile when nothing should
    // be stored.
    QTest::addColumn<QString>("file");
    // count code 26, position 85, brightness 2, background 3, bars 25 / 12, speed 11, offset 1 × 4,
    // video 0 + 16 × 7, fallback 7 × 2 + save, pause 30
    QTest::newRow("defaults to all, saved")
        << false << true << 2 << 3 << "85"
        << "30" << hex("5A 5B FF 20 00") << hex("1A 00 55 02 03 19 0C 0B 04 70 0F 00 1E")
        << QStringLiteral("1800550203190C0B010007");
    // Without "保存" byte 10 loses bit 0 and the earlier file stays.
    QTest::newRow("not saved") << false << false << 2 << 3 << "85"
                               << "30" << hex("5A 5B FF 20 00")
                               << hex("1A 00 55 02 03 19 0C 0B 04 70 0E 00 1E") << kEarlierFile;
    // Addresses 3 and 7 travel inside the frame; yellow-green sends 03 0D whatever background is
    // shown, the file keeps what is shown; the largest position and pause, high byte first.
    QTest::newRow("queue, yellow-green, limits")
        << true << true << 4 << 16 << "590"
        << "60000" << hex("5A 5B FF 20 02 03 07") << hex("1A 02 4E 03 0D 19 0C 0B 04 70 0F EA 60")
        << QStringLiteral("18024E0410190C0B010007");
    // An empty pause is 0.
    QTest::newRow("yellow, empty pause")
        << false << true << 5 << 0 << "0"
        << "" << hex("5A 5B FF 20 00") << hex("1A 00 00 02 0D 19 0C 0B 04 70 0F 00 00")
        << QStringLiteral("1800000500190C0B010007");
}

void ScrollParameterPanelTest::setSendsFrameThenBlockAndStoresWhenTicked() {
    QFETCH(bool, queue);
    QFETCH(bool, save);
    QFETCH(int, brightness);
    QFETCH(int, background);
    QFETCH(QString, position);
    QFETCH(QString, pause);
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, block);
    QFETCH(QString, file);
    LinkFixture fx;
    // The earlier file is written first so that a send without 保存 can be shown to leave it
    // unchanged.
    fx.store.writeWhole(kFile, kEarlierFile);
    if (queue) {
        fx.addRow(QStringLiteral("3"), true);
        fx.addRow(QStringLiteral("5"), false);
        fx.addRow(QStringLiteral("7"), true);
        fx.addressing.setMode(AddressingMode::Queue);
    }
    ScrollParameterPanel panel(fx.context);
    panel.show();
    panel.open();
    // The stored file's lists go back to what this row sends.
    for (int i = 0; i < 9; ++i)
        panel.list(static_cast<sp::List>(i))
            ->setCurrentIndex(ScrollParameterFields{}.list(static_cast<sp::List>(i)));
    // Brightness and background come from the row, after every list has been set back to the
    // default indices of ScrollParameterFields.
    panel.list(sp::List::Brightness)->setCurrentIndex(brightness);
    panel.list(sp::List::Background)->setCurrentIndex(background);
    panel.positionBox()->setText(position);
    panel.pauseBox()->setText(pause);
    panel.saveBox()->setChecked(save);
    // The fields are taken before the click, to prove that the send leaves them alone and that a
    // later opening restores them from the file.
    const ScrollParameterFields sent = panel.fields();

    QTest::mouseClick(panel.setButton(), Qt::LeftButton);

    // There are exactly two writes, in order: the frame, then the block.
    QCOMPARE(fx.port.writes().size(), 2);
    QCOMPARE(fx.port.writes()[0].bytes, frame);
    QCOMPARE(fx.port.writes()[1].bytes, block);
    QCOMPARE(savedText(fx), file);
    QVERIFY(fx.op.messages.isEmpty());
    // The status shows completion and is then cleared with an empty text.
    QCOMPARE(fx.op.statusLog, (QStringList{"\r\n设置完成！", ""}));
    QVERIFY(!fx.port.isOpen());
    // The panel stays open and keeps its fields.
    QVERIFY(panel.isVisible());
    QCOMPARE(panel.fields(), sent);

    // The next opening shows what was stored.
    if (save) {
        // The lists are zeroed and the position set to "1", so only the file can bring back the
        // sent fields at the next opening.
        for (int i = 0; i < 9; ++i)
            panel.list(static_cast<sp::List>(i))->setCurrentIndex(0);
        panel.positionBox()->setText(QStringLiteral("1"));
        panel.open();
        QCOMPARE(panel.fields(), sent);
    }
}

void ScrollParameterPanelTest::typedBoxesCheckEveryChange_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("message"); // empty: passes
    const auto row = [](const char* name, const QString& box, const QString& typed, const QString& shown,
                        const QString& message) { QTest::newRow(name) << box << typed << shown << message; };
    // Typed key by key: the check runs at each key, so each row shows one message at most.
    row("position 600", "Text16", "600", "70", kPalMessage);
    // "5" passes and "5x" is refused, so the box falls back to 70 as it does for 600.
    row("position letter", "Text16", "5x", "70", "输入应为数字");
    row("position fraction", "Text16", "85.5", "70", "输入应为数字");
    row("position 590", "Text16", "590", "590", {});
    // A refused pause falls back to 0, not to its default of 30.
    row("pause letter", "Text17", "x", "0", kPauseNotANumber);
    row("pause 60001", "Text17", "60001", "0", "循环间隔时间不能大于60000秒(16.6小时)");
    row("pause 60000", "Text17", "60000", "60000", {});
}

// The panel is built but never opened, so these checks run on the boxes as they are constructed.
void ScrollParameterPanelTest::typedBoxesCheckEveryChange() {
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, message);
    LinkFixture fx;
    ScrollParameterPanel panel(fx.context);
    auto* edit = panel.findChild<QLineEdit*>(box);
    // Clearing the box raises no message for either box, since each row allows at most the single
    // message from the typed text.
    edit->clear();
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), shown);
    QCOMPARE(fx.op.messageTexts(), message.isEmpty() ? QStringList{} : QStringList{message});
    if (!message.isEmpty()) {
        QCOMPARE(fx.op.messages[0].title, QStringLiteral("错误"));
        QCOMPARE(fx.op.messages[0].icon, Operator::Icon::Error);
    }
    QVERIFY(fx.port.events().isEmpty());
}

void ScrollParameterPanelTest::refusedValueSendsNothing_data() {
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("pause");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("positionAfter");
    QTest::addColumn<QString>("pauseAfter");
    // An empty position passes the typed check, is refused only at the send with its own message,
    // and stays empty.
    QTest::newRow("empty position") << ""
                                    << "30" << QStringLiteral("滚动垂直位置的参数不能为空") << ""
                                    << "30";
    // A negative number passes the box while typing and is refused at the send.
    QTest::newRow("negative position") << "-5"
                                       << "30" << QStringLiteral("输入应为数字") << "70"
                                       << "30";
    // A negative pause resets the pause box to 0 and leaves the position at 85.
    QTest::newRow("negative pause") << "85"
                                    << "-1" << kPauseNotANumber << "85"
                                    << "0";
}

void ScrollParameterPanelTest::refusedValueSendsNothing() {
    QFETCH(QString, position);
    QFETCH(QString, pause);
    QFETCH(QString, message);
    QFETCH(QString, positionAfter);
    QFETCH(QString, pauseAfter);
    LinkFixture fx;
    ScrollParameterPanel panel(fx.context);
    panel.open();
    panel.positionBox()->setText(position);
    panel.pauseBox()->setText(pause);
    // Setting the texts directly raises no message, so the refusal checked below comes from the
    // click alone.
    QVERIFY(fx.op.messages.isEmpty());

    panel.setButton()->click();
    QCOMPARE(fx.op.messageTexts(), QStringList{message});
    QCOMPARE(panel.positionBox()->text(), positionAfter);
    QCOMPARE(panel.pauseBox()->text(), pauseAfter);
    QVERIFY(fx.port.events().isEmpty());
    // A refused send stores no file and, as the next check shows, starts no status either.
    QVERIFY(!fx.saveFile(kFile));
    QVERIFY(fx.op.statusLog.isEmpty());
}

void ScrollParameterPanelTest::backHidesAndAsksForTheSendPanel() {
    LinkFixture fx;
    ScrollParameterPanel panel(fx.context);
    panel.show();
    panel.open();
    QSignalSpy back(&panel, &ScrollParameterPanel::backRequested);
    // Hidden by the time the window hears of it, after a repaint.
    connect(&panel, &ScrollParameterPanel::backRequested, this, [&] {
        QVERIFY(!panel.isVisible());
        QCOMPARE(fx.op.eventPasses, 1);
    });

    QTest::mouseClick(panel.backButton(), Qt::LeftButton);
    // backRequested is emitted once per click, and going back neither writes to the port nor
    // stores the file.
    QCOMPARE(back.count(), 1);
    QVERIFY(!panel.isVisible());
    QVERIFY(fx.port.events().isEmpty());
    QVERIFY(!fx.saveFile(kFile));
}

QTEST_MAIN(ScrollParameterPanelTest)
#include "tst_scrollparameterpanel.moc"
