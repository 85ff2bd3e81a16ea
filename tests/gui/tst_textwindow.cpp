// The send panel, the send modes and the boot scroll editor of the real main window, on the fake
// port and the virtual clock.
#include "fields/numberfield.h"
#include "gui/mainwindow.h"
#include "gui/text/autoclosecountdown.h"
#include "gui/text/bootscrollpanel.h"
#include "gui/text/sendpanel.h"
#include "gui/text/staticparamsrow.h"
#include "settings/settingsstore.h"
#include "support/fakeserialport.h"
#include "support/recordingoperator.h"
#include "text/sendmode.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "deskfixture.h"
#include <memory>

using namespace cdesk;
using cdesk::test::hex;

namespace {

// Texts a static mode shows when it has no remembered text of its own: mode 2 gets the large one
// and mode 3 the small one.
const QString kStaticLargeDefault = QStringLiteral("静止内置大号字库");
const QString kStaticSmallDefault = QStringLiteral("静止内置小号字库");

// The shared window fixture and what these tests ask of it.
struct Desk : test::DeskFixture {

    SendPanel& panel() const { return *window->sendPanel(); }
    QPlainTextEdit* messageBox() const { return find<QPlainTextEdit>(QStringLiteral("RichTextBox1_0")); }
    QLineEdit* secondsBox() const { return find<QLineEdit>(QStringLiteral("Text18")); }
};

// A box counts as counting only by its base colour matching the countdown's colour, not by the
// text it shows.
bool isCounting(QLineEdit* box) {
    return box->palette().color(QPalette::Base) == AutoCloseCountdown::kCountingColour;
}

} // namespace

class TextWindowTest : public QObject {
    Q_OBJECT
private slots:
    void firstStartShowsWelcomeTextInScrollLarge();
    void startupRestoresStoredModeAndText_data();
    void startupRestoresStoredModeAndText();
    void scrollSendWithAutoCloseCountsDown();
    void sendDuringCountdownSendsOperatorsSeconds();
    void bootBoxSwitchesCaptionAndAppendStillAppends();
    void staticSendCarriesTheRow();
    void refusedVerticalPositionResetsAndSendsNothing();
    void modeSwitchesKeepEachModesText();
    void pictureModesShowThePicturePanelAndWarnOnLogo();
    void staticModeLoadsItsParameterFile();
    void fieldValidationsReset_data();
    void fieldValidationsReset();
    void closeStoresOnlySentModes();
    void closeStoresStaticTextAndParameters();
    void bootScrollEditorSavesDrained();
};

void TextWindowTest::firstStartShowsWelcomeTextInScrollLarge() {
    Desk desk;
    desk.start();
    // A first start with no saved files lands in mode 0 with the welcome text, which is also
    // remembered as mode 0's text.
    QCOMPARE(desk.panel().messageText(), QStringLiteral("欢迎使用多功能彩色滚动字幕机。"));
    QCOMPARE(desk.panel().model().rememberedText(0), QStringLiteral("欢迎使用多功能彩色滚动字幕机。"));
    QCOMPARE(desk.window->sendModeList()->currentIndex(), 0);
    QCOMPARE(desk.panel().title(), QStringLiteral("当前发送模式 → 滚动—大号字"));
    QVERIFY(desk.find<QPushButton>(QStringLiteral("Command25_1"))->isVisible());
    QVERIFY(!desk.find<StaticParamsRow>(QStringLiteral("Frame7"))->isVisible());
    QVERIFY(!desk.find<BootScrollPanel>(QStringLiteral("Frame14"))->isVisible());
    QCOMPARE(desk.window->panelCode(), MainWindow::PanelCode::Send);
}

void TextWindowTest::startupRestoresStoredModeAndText_data() {
    QTest::addColumn<QByteArray>("storedMode");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("staticRow");
    QTest::newRow("scroll small") << QByteArray("1") << 1 << QStringLiteral("存的\r\n两行") << false;
    // Mode 3 has no saved text, so its built-in default appears and the static row is shown.
    QTest::newRow("static small") << QByteArray("3") << 3 << kStaticSmallDefault << true;
    // An unknown stored mode 12 falls back to mode 0, which then shows the saved Fszk_Gdd text.
    QTest::newRow("no such mode") << QByteArray("12") << 0 << QStringLiteral("存的\r\n两行") << false;
}

void TextWindowTest::startupRestoresStoredModeAndText() {
    QFETCH(QByteArray, storedMode);
    QFETCH(int, mode);
    QFETCH(QString, text);
    QFETCH(bool, staticRow);
    Desk desk;
    // The stored mode is the bare number as bytes, the same form close writes in
    // closeStoresOnlySentModes.
    desk.saveFile(QStringLiteral("end_fs_mode.txt"), storedMode);
    // Mode 1 finds no text of its own and keeps what mode 0 put into the box.
    desk.store.writeSavedText(QStringLiteral("Fszk_Gdd"), QStringLiteral("存的\r\n两行"));
    desk.start();
    QCOMPARE(desk.window->sendModeList()->currentIndex(), mode);
    QCOMPARE(desk.panel().model().mode(), mode);
    QCOMPARE(desk.panel().messageText(), text);
    QCOMPARE(desk.find<StaticParamsRow>(QStringLiteral("Frame7"))->isVisible(), staticRow);
}

void TextWindowTest::scrollSendWithAutoCloseCountsDown() {
    Desk desk;
    desk.start();
    desk.messageBox()->setPlainText(QStringLiteral("Hi"));
    desk.secondsBox()->setText(QStringLiteral("10"));
    desk.click(QStringLiteral("Command25_0"));

    const QList<QByteArray> expected{
        hex("5A 5B FF 22 00 00"),       // header, broadcast, WriteScrollText, no queue, refresh
        hex("00 00 04"),                // large font, 4 code bytes
        hex("A3 C8 A3 E9"),             // "Hi" in full width
        hex("5A 5B FF 24 00 00 0A 01"), // SetAutoClose, no queue, 10 s, scroll kind
    };
    QCOMPARE(desk.writes(), expected);
    // A successful send marks mode 0 as sent and remembers the box text, which is what close later
    // stores.
    QVERIFY(desk.panel().model().sentFlag(0));
    QCOMPARE(desk.panel().model().rememberedText(0), QStringLiteral("Hi"));

    QLineEdit* box = desk.secondsBox();
    AutoCloseCountdown& countdown = desk.panel().countdown();
    QTimer* timer = desk.window->findChild<QTimer*>(QStringLiteral("Timer4"));
    QVERIFY(timer && timer->isActive());
    QCOMPARE(timer->interval(), 1000);
    QVERIFY(isCounting(box));
    QStringList shown;
    // Ticks are driven by hand instead of waiting on Timer4, so no real seconds have to pass.
    for (int tick = 0; tick < 10; ++tick) {
        countdown.tick();
        shown.append(box->text());
    }
    // Ten ticks from 10 count down to 1, and the tenth ends the countdown, which puts the
    // operator's 10 back into the box.
    QCOMPARE(shown, (QStringList{"9", "8", "7", "6", "5", "4", "3", "2", "1", "10"}));
    QVERIFY(!timer->isActive());
    QVERIFY(!isCounting(box));
    QVERIFY(desk.op.messages.isEmpty());
}

void TextWindowTest::sendDuringCountdownSendsOperatorsSeconds() {
    Desk desk;
    desk.start();
    desk.messageBox()->setPlainText(QStringLiteral("Hi"));
    desk.secondsBox()->setText(QStringLiteral("10"));
    desk.click(QStringLiteral("Command25_0"));
    // Three ticks take the box from 10 to 7.
    for (int tick = 0; tick < 3; ++tick)
        desk.panel().countdown().tick();
    QCOMPARE(desk.secondsBox()->text(), QStringLiteral("7"));

    // Clearing the port record keeps the first send's bytes out of the next comparison.
    desk.port.clearRecord();
    desk.click(QStringLiteral("Command25_1"));
    // The send reads 10, not the 7 left on the box, and the countdown starts again from 10.
    QCOMPARE(desk.writes().value(0), hex("5A 5B FF 22 00 01")); // append
    QCOMPARE(desk.writes().last(), hex("5A 5B FF 24 00 00 0A 01"));
    QCOMPARE(desk.secondsBox()->text(), QStringLiteral("10"));
    // The new countdown runs from 10 again: 10 becomes 9.
    desk.panel().countdown().tick();
    QCOMPARE(desk.secondsBox()->text(), QStringLiteral("9"));

    // Ending a countdown by hand also gives the box back its value and colour.
    desk.panel().countdown().end();
    QCOMPARE(desk.secondsBox()->text(), QStringLiteral("10"));
    QVERIFY(!isCounting(desk.secondsBox()));
}

void TextWindowTest::bootBoxSwitchesCaptionAndAppendStillAppends() {
    Desk desk;
    desk.start();
    QCheckBox* boot = desk.find<QCheckBox>(QStringLiteral("Check5"));
    QPushButton* refresh = desk.find<QPushButton>(QStringLiteral("Command25_0"));
    QCOMPARE(boot->text(), QStringLiteral("并保存为开机信息"));
    // Ticking the boot box changes the refresh button's caption.
    boot->setChecked(true);
    QCOMPARE(refresh->text(), QStringLiteral("保存为开机"));

    desk.messageBox()->setPlainText(QStringLiteral("Hi"));
    // The append button ignores the boot box: its first write still carries the append flag 01,
    // not a boot save.
    desk.click(QStringLiteral("Command25_1"));
    QCOMPARE(desk.writes().value(0), hex("5A 5B FF 22 00 01")); // WriteScrollText, append

    desk.port.clearRecord();
    // Mode 1 is the small scroll mode, so the boot save below carries the small font.
    desk.pickMode(1);
    desk.pickMode(1);
    // Ticked again because a mode switch unticks the box, as checked at the end of this test.
    boot->setChecked(true);
    // With the box ticked, refresh saves the text as boot scroll text instead of writing scroll
    // text: a header, then one block with the same four full-width codes.
    desk.click(QStringLiteral("Command25_0"));
    const QList<QByteArray> expected{
        hex("5A 5B FF 80 00 01 00 08 00 01"), // SaveBootScrollText, small font, b = 8, no queue
        hex("FE 00 00 04 A3 C8 A3 E9"),       // block: n = 4, then the codes
    };
    QCOMPARE(desk.writes(), expected);

    // A switch unticks the box and the caption follows.
    desk.pickMode(0);
    QVERIFY(!boot->isChecked());
    QCOMPARE(refresh->text(), QStringLiteral("刷新发送"));
}

void TextWindowTest::staticSendCarriesTheRow() {
    Desk desk;
    desk.start();
    // Mode 2 is the large static mode; the static row's default values fill the header below.
    desk.pickMode(2);
    desk.messageBox()->setPlainText(QStringLiteral("AB\nC"));
    desk.secondsBox()->setText(QStringLiteral("10"));
    desk.click(QStringLiteral("Command25_0"));
    const QList<QByteArray> expected{
        // header, broadcast, ShowStaticText, no queue, large, spacing 5, offset 3, position 150,
        // brightness ⒈ with background ⒘ (0x10), 7 code bytes, no boot, auto-close 10 s
        hex("5A 5B FF 23 00 00 05 03 00 96 10 00 07 00 00 0A"),
        hex("A3 C1 A3 C2 FF A3 C3"),    // "AB", line break, "C"
        hex("5A 5B FF 24 00 00 0A 00"), // SetAutoClose, static kind 0
    };
    // The auto-close seconds travel both inside the static header and in the separate SetAutoClose
    // write that follows it.
    QCOMPARE(desk.writes(), expected);
    QVERIFY(desk.panel().model().sentFlag(2));
    // A static send starts the countdown too.
    QVERIFY(isCounting(desk.secondsBox()));
}

void TextWindowTest::refusedVerticalPositionResetsAndSendsNothing() {
    Desk desk;
    desk.start();
    desk.pickMode(2);
    QLineEdit* position = desk.find<QLineEdit>(QStringLiteral("Text21"));
    position->clear(); // empty passes the field's own check
    QVERIFY(desk.op.messages.isEmpty());
    // Only the send checks the box against its rule: it shows the number warning, puts 70 back
    // into the box, writes nothing and leaves mode 2 unsent.
    desk.click(QStringLiteral("Command25_0"));
    QCOMPARE(desk.op.messageTexts(), QStringList{QStringLiteral("输入应为数字")});
    QCOMPARE(position->text(), QStringLiteral("70"));
    QVERIFY(desk.writes().isEmpty());
    QVERIFY(!desk.panel().model().sentFlag(2));
}

void TextWindowTest::modeSwitchesKeepEachModesText() {
    Desk desk;
    desk.start();
    desk.messageBox()->setPlainText(QStringLiteral("typed in 0"));
    // Switching to mode 2 remembers mode 0's typed text and, with nothing saved for mode 2, shows
    // the large static default; the static mode hides Check2 and the append button.
    desk.pickMode(2);
    QCOMPARE(desk.panel().messageText(), kStaticLargeDefault);
    QVERIFY(desk.find<StaticParamsRow>(QStringLiteral("Frame7"))->isVisible());
    QVERIFY(!desk.find<QCheckBox>(QStringLiteral("Check2"))->isVisible());
    QVERIFY(!desk.find<QPushButton>(QStringLiteral("Command25_1"))->isVisible());
    QCOMPARE(desk.panel().title(), QStringLiteral("当前发送模式 → 静止—大号字"));
    desk.messageBox()->setPlainText(QStringLiteral("typed in 2"));

    // Going back restores each mode's own text and swaps the visible controls again.
    desk.pickMode(0);
    QCOMPARE(desk.panel().messageText(), QStringLiteral("typed in 0"));
    QVERIFY(desk.find<QPushButton>(QStringLiteral("Command25_1"))->isVisible());
    QVERIFY(!desk.find<StaticParamsRow>(QStringLiteral("Frame7"))->isVisible());
    desk.pickMode(2);
    QCOMPARE(desk.panel().messageText(), QStringLiteral("typed in 2"));

    // First switch to the small static mode without a saved text: the default, remembered.
    desk.pickMode(3);
    QCOMPARE(desk.panel().messageText(), kStaticSmallDefault);
    QCOMPARE(desk.panel().model().rememberedText(3), kStaticSmallDefault);
    // Mode 1 has nothing of its own: the box stays as it is.
    desk.pickMode(1);
    QCOMPARE(desk.panel().messageText(), kStaticSmallDefault);
    // Mode switches alone neither warn nor write to the port.
    QVERIFY(desk.op.messages.isEmpty());
    QVERIFY(desk.writes().isEmpty());
}

void TextWindowTest::pictureModesShowThePicturePanelAndWarnOnLogo() {
    Desk desk;
    desk.start();
    // Picture modes hide the send panel and show Frame12, titled after the chosen mode.
    desk.pickMode(4);
    QGroupBox* picture = desk.find<QGroupBox>(QStringLiteral("Frame12"));
    QVERIFY(picture->isVisible());
    QVERIFY(!desk.panel().isVisible());
    QCOMPARE(picture->title(), QStringLiteral("当前发送模式 → 静止临时图文"));
    QVERIFY(desk.op.messages.isEmpty());

    // Each pick of mode 6, even a repeat of the mode already chosen, shows the logo warning, so
    // two picks give two messages; the second is checked, with an empty title.
    desk.pickMode(6);
    desk.pickMode(6);
    QCOMPARE(desk.op.messages.size(), 2);
    QCOMPARE(desk.op.messages.at(1).text, sendmode::logoModeWarning());
    QVERIFY(desk.op.messages.at(1).title.isEmpty());
    QVERIFY(desk.op.messages.at(1).text.startsWith(QStringLiteral("您当前选择了静止台标图文模式")));
    QCOMPARE(picture->title(), QStringLiteral("当前发送模式 → 静止台标图文"));

    // Leaving the picture modes brings back the send panel with both send buttons.
    desk.pickMode(0);
    QVERIFY(!picture->isVisible());
    QVERIFY(desk.panel().isVisible());
    QVERIFY(desk.find<QPushButton>(QStringLiteral("Command25_0"))->isVisible());
    QVERIFY(desk.find<QPushButton>(QStringLiteral("Command25_1"))->isVisible());
}

void TextWindowTest::staticModeLoadsItsParameterFile() {
    Desk desk;
    // line: option, font, brightness, dot size, spacing, offset, position, 22, 23, background, bold
    desk.saveFile(QStringLiteral("jz_zkxia_cs.txt"),
                  "255\r\n0\r\n5\r\n24\r\n2\r\n10\r\n200\r\n0\r\n0\r\n3\r\n1");
    desk.saveFile(QStringLiteral("jz_zkda_cs.txt"),
                  "255\r\n0\r\n5\r\n24\r\n2\r\n10\r\n200\r\n0\r\n0\r\n3"); // ten
    desk.start();
    desk.pickMode(2);
    StaticParamsRow* row = desk.find<StaticParamsRow>(QStringLiteral("Frame7"));
    // Mode 2's file, jz_zkda_cs.txt, has only ten lines, so the row keeps the default parameters.
    QCOMPARE(row->params(), StaticTextParams{}); // ten lines: ignored

    // Mode 3 loads the eleven-line jz_zkxia_cs.txt and each value lands in its control; for
    // example the sixth line, 10, becomes the horizontal offset index, and the last line, 1, ticks
    // bold.
    desk.pickMode(3);
    QCOMPARE(row->brightnessList()->currentIndex(), 5);
    QCOMPARE(row->dotSizeBox()->text(), QStringLiteral("24"));
    QCOMPARE(row->lineSpacingList()->currentIndex(), 2);
    QCOMPARE(row->horizontalOffsetList()->currentIndex(), 10);
    QCOMPARE(row->verticalPositionBox()->text(), QStringLiteral("200"));
    QCOMPARE(row->backgroundList()->currentIndex(), 3);
    QVERIFY(row->boldBox()->isChecked());
}

// One row a box: the box and the field rule it must be checked with.
void TextWindowTest::fieldValidationsReset_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("field");
    QTest::newRow("秒后自动关闭") << "Text18" << int(FieldId::AutoCloseSeconds);
    QTest::newRow("垂直位置") << "Text21" << int(FieldId::StaticTextPosition);
    QTest::newRow("dot size") << "Text19" << int(FieldId::StaticTextDotSize);
}

void TextWindowTest::fieldValidationsReset() {
    QFETCH(QString, box);
    QFETCH(int, field);
    Desk desk;
    desk.start();
    // Mode 2 is picked first so that the static row's boxes are shown along with the seconds box.
    desk.pickMode(2);
    QLineEdit* edit = desk.find<QLineEdit>(box);
    // Hands the box and its FieldId rule to the shared fixture, which does the checking.
    desk.expectBoxFollowsRule(edit, FieldId(field));
}

void TextWindowTest::closeStoresOnlySentModes() {
    Desk desk;
    desk.start();
    desk.pickMode(1);
    desk.messageBox()->setPlainText(QStringLiteral("never sent"));
    // Closing stores the current mode even though nothing was sent, but writes no text file for
    // either scroll mode.
    desk.window->close();
    QCOMPARE(desk.readFile(QStringLiteral("end_fs_mode.txt")), QByteArray("1"));
    QVERIFY(!desk.readFile(QStringLiteral("Fszk_Gdx.TXT")));
    QVERIFY(!desk.readFile(QStringLiteral("Fszk_Gdd.TXT")));
    // No static mode shown in this run: the operator's character parameters stay untouched.
    QVERIFY(!desk.readFile(QStringLiteral("jz_char_cs.txt")));

    Desk second;
    second.start();
    second.pickMode(1);
    second.messageBox()->setPlainText(QStringLiteral("sent"));
    // Once mode 1 is sent, close stores the box as it stands at closing, edits made after the send
    // included, with line breaks written as \r\n.
    second.click(QStringLiteral("Command25_0"));
    second.messageBox()->setPlainText(QStringLiteral("edited\nafter"));
    second.window->close();
    QCOMPARE(second.store.readSavedText(QStringLiteral("Fszk_Gdx")), QStringLiteral("edited\r\nafter"));
}

void TextWindowTest::closeStoresStaticTextAndParameters() {
    Desk desk;
    desk.start();
    desk.pickMode(2);
    desk.messageBox()->setPlainText(QStringLiteral("静止"));
    desk.click(QStringLiteral("Command25_0"));
    // Row changes made after the send are still what close writes to the parameter file.
    desk.find<QComboBox>(QStringLiteral("Combo5"))->setCurrentIndex(7);
    desk.find<QComboBox>(QStringLiteral("Combo26"))->setCurrentIndex(1);
    desk.messageBox()->clear(); // an empty text is not written
    // Moving to a picture mode before closing makes 4 the stored mode.
    desk.pickMode(4);
    desk.window->close();
    QCOMPARE(desk.readFile(QStringLiteral("end_fs_mode.txt")), QByteArray("4"));
    // Mode 2 was sent, but its empty box leaves no Fszk_jzd.TXT.
    QVERIFY(!desk.readFile(QStringLiteral("Fszk_jzd.TXT")));
    // Mode 2's eleven parameter lines are written in the order listed in
    // staticModeLoadsItsParameterFile; mode 3 was never shown, so jz_zkxia_cs.txt is not written,
    // while jz_char_cs.txt appears because a static mode was shown.
    QCOMPARE(desk.readFile(QStringLiteral("jz_zkda_cs.txt")),
             QByteArray("255\r\n0\r\n1\r\n32\r\n7\r\n3\r\n150\r\n0\r\n0\r\n16\r\n0"));
    QVERIFY(!desk.readFile(QStringLiteral("jz_zkxia_cs.txt")));
    QVERIFY(desk.readFile(QStringLiteral("jz_char_cs.txt")));
}

void TextWindowTest::bootScrollEditorSavesDrained() {
    Desk desk;
    desk.start();
    // Command43 opens the boot scroll editor in place of the send panel, disables itself, hides
    // Combo19 and leaves the mode list at 0.
    desk.click(QStringLiteral("Command43"));
    BootScrollPanel* editor = desk.find<BootScrollPanel>(QStringLiteral("Frame14"));
    QVERIFY(editor->isVisible());
    QVERIFY(!desk.panel().isVisible());
    QVERIFY(!desk.find<QPushButton>(QStringLiteral("Command43"))->isEnabled());
    QCOMPARE(desk.window->panelCode(), MainWindow::PanelCode::BootScroll);
    QVERIFY(!desk.find<QComboBox>(QStringLiteral("Combo19"))->isVisible());
    QCOMPARE(desk.window->sendModeList()->currentIndex(), 0);
    // Cleared so that only messages from the steps below are counted.
    desk.op.clear();

    desk.find<QPlainTextEdit>(QStringLiteral("RichTextBox5"))->setPlainText(QStringLiteral("Hi"));
    // Index 1 of Combo18 is the only change made here, and the expected header below carries the
    // small font.
    desk.find<QComboBox>(QStringLiteral("Combo18"))->setCurrentIndex(1);
    desk.click(QStringLiteral("Command41"));
    const QList<QByteArray> expected{
        hex("5A 5B FF 80 00 01 00 08 00 01"), // SaveBootScrollText, small, b = 8, no queue
        hex("FE 00 00 04 A3 C8 A3 E9"),
    };
    QCOMPARE(desk.writes(), expected);
    // A good save leaves no status line and keeps the editor's text; ZhKj16.TXT is written and
    // begins with the [01]: and [02]: lines.
    QVERIFY(desk.op.statusLog.isEmpty());
    QCOMPARE(editor->inputText(), QStringLiteral("Hi"));
    const auto record = desk.readFile(QStringLiteral("ZhKj16.TXT"));
    QVERIFY(record);
    QVERIFY(record->startsWith("[01]:\r\n[02]:"));

    desk.port.clearRecord();
    // Command42 empties the input, and saving with nothing entered only warns and writes nothing.
    desk.click(QStringLiteral("Command42"));
    QVERIFY(editor->inputText().isEmpty());
    desk.click(QStringLiteral("Command41"));
    QCOMPARE(desk.op.messageTexts(), QStringList{QStringLiteral("还没有添加滚动信息")});
    QVERIFY(desk.writes().isEmpty());

    // Picking a mode closes the editor, shows the send panel again and re-enables Command43.
    desk.pickMode(0);
    QVERIFY(!editor->isVisible());
    QVERIFY(desk.panel().isVisible());
    QVERIFY(desk.find<QPushButton>(QStringLiteral("Command43"))->isEnabled());
    QCOMPARE(desk.window->panelCode(), MainWindow::PanelCode::Send);
}

QTEST_MAIN(TextWindowTest)
#include "tst_textwindow.moc"
