// The static picture panel and the graphic message panel of the real main window, on the fake
// port and the virtual clock.
#include "fields/numberfield.h"
#include "graphics/dotmatrix.h"
#include "graphics/textraster.h"
#include "gui/graphics/messagepanel.h"
#include "gui/graphics/picturepanel.h"
#include "gui/graphics/previewwindow.h"
#include "gui/mainwindow.h"
#include "gui/text/autoclosecountdown.h"
#include "gui/text/sendpanel.h"
#include "settings/settingsstore.h"
#include "support/fakeserialport.h"
#include "support/recordingoperator.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "deskfixture.h"
#include <memory>

using namespace cdesk;
using cdesk::test::hex;

namespace {

// The family both font lists must start on and that chooseFont selects. Its absence stops the run
// in chooseFont and fails a check in the start-up test.
const QString kCjkFont = QStringLiteral("WenQuanYi Micro Hei");
// What the send panel's message list shows after a slot number that has no record on this
// computer.
const QString kNoRecord = QStringLiteral("计算机无信息记录(设备端未知)");

// The shared window fixture and what these tests ask of it.
struct Desk : test::DeskFixture {

    // A white BMP picture with a black rectangle, in the program folder.
    QString picture(const QString& name, QSize size, QRect black = {}) const {
        // The rectangle is painted inclusive of the right and bottom edges QRect reports, so
        // QRect(0, 0, 10, 10) blackens columns and rows 0 to 9. The default empty QRect has right
        // and bottom at -1, so nothing is painted and the picture stays white. The file goes into
        // the program folder under the given name, overwriting any earlier one.
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        for (int y = black.top(); y <= black.bottom(); ++y)
            for (int x = black.left(); x <= black.right(); ++x)
                image.setPixel(x, y, qRgb(0, 0, 0));
        const QString path = dir.filePath(name);
        image.save(path, "BMP");
        return path;
    }

    QLineEdit* box(const QString& name) const { return find<QLineEdit>(name); }
    QComboBox* list(const QString& name) const { return find<QComboBox>(name); }
    void trigger(const QString& action) const { find<QAction>(action)->trigger(); }
    PreviewWindow* preview() const { return window->previewWindow(); }
    // Picks kCjkFont by its exact text in the named list. A missing font ends the whole run with
    // qFatal instead of failing one check.
    void chooseFont(const QString& list) const {
        QComboBox* fonts = find<QComboBox>(list);
        const int index = fonts->findText(kCjkFont);
        if (index < 0)
            qFatal("font %s is not installed", qPrintable(kCjkFont));
        fonts->setCurrentIndex(index);
    }
};

// A box counts down while its base colour is the countdown colour; any other colour means its
// countdown is over or never started.
bool isCounting(QLineEdit* box) {
    return box->palette().color(QPalette::Base) == AutoCloseCountdown::kCountingColour;
}

// Turns each '|' into CRLF, the line ending of the stored parameter files: "24|3" becomes
// "24\r\n3", with no line ending after the last value.
QByteArray eleven(const char* text) {
    return QByteArray(text).replace("|", "\r\n");
}

} // namespace

class GraphicsWindowTest : public QObject {
    Q_OBJECT
private slots:
    void startupStateOfThePanels();
    void panelNavigation();
    void onePanelInFrontWhateverCameBefore();
    void productModelSwitchesShiftAndZoom_data();
    void productModelSwitchesShiftAndZoom();
    void pictureDownloadSendsHeaderRowsAndCountsDown();
    void countdownsOfOtherBoxesRunOn();
    void pictureRefusalsSendNothing_data();
    void pictureRefusalsSendNothing();
    void escapeStopsAPictureDownload_data();
    void escapeStopsAPictureDownload();
    void verticalTextPreviewMatchesTheDownload();
    void displayParamsCarryTheBootSlot();
    void eachSendModeNamesItsImage_data();
    void eachSendModeNamesItsImage();
    void fieldValidators_data();
    void fieldValidators();
    void picturePanelFilesOnlyStoredWhenLoadedOrUsed();
    void startupInPictureModeLoadsTheFilesOnce();
    void aStoredFontChoiceWinsOverTheDefault();
    void messageTextDownloadRecordsTheSlot();
    void messagePictureDownloadAndPreview();
};

// After a plain start neither the picture panel (Frame12) nor the message panel (Frame10) shows,
// and the window reports the send panel code.
void GraphicsWindowTest::startupStateOfThePanels() {
    Desk desk;
    desk.start();
    QVERIFY(!desk.find<QGroupBox>(QStringLiteral("Frame12"))->isVisible());
    QVERIFY(!desk.find<QGroupBox>(QStringLiteral("Frame10"))->isVisible());
    QCOMPARE(desk.find<QPushButton>(QStringLiteral("Command26"))->text(), QStringLiteral("编辑开机静止信息"));
    QCOMPARE(desk.find<QPushButton>(QStringLiteral("Command15"))->text(), QStringLiteral("编辑滚动图文短信"));

    // Both font lists hold the same installed fonts; the message list is sorted without regard
    // to case. Both start on the installed font that draws Chinese.
    QComboBox* pictureFonts = desk.list(QStringLiteral("Combo16"));
    QComboBox* messageFonts = desk.list(QStringLiteral("Combo11"));
    // A non-empty list is required first, because the equal-count check alone would pass with two
    // empty lists.
    QVERIFY(pictureFonts->count() > 0);
    QCOMPARE(pictureFonts->count(), messageFonts->count());
    QCOMPARE(pictureFonts->currentText(), kCjkFont);
    QCOMPARE(messageFonts->currentText(), kCjkFont);
    QVERIFY(pictureFonts->findText(kCjkFont) >= 0);
    // The order of the families of a fixed set that this machine has, as the list shows them.
    const QStringList fixedOrder{"C059",
                                 "D050000L",
                                 "DejaVu Math TeX Gyre",
                                 "DejaVu Sans",
                                 "DejaVu Sans Mono",
                                 "DejaVu Serif",
                                 "Nimbus Sans",
                                 "P052",
                                 "URW Bookman",
                                 "URW Gothic",
                                 "WenQuanYi Micro Hei",
                                 "WenQuanYi Micro Hei Mono",
                                 "Z003"};
    // shown keeps the fixedOrder families in the order the message list holds them. installed
    // keeps fixedOrder's own order, limited to what the font database reports. Equal lists mean
    // these families appear in fixedOrder's order, whatever other fonts lie between them.
    QStringList shown;
    for (int i = 0; i < messageFonts->count(); ++i) {
        if (fixedOrder.contains(messageFonts->itemText(i)))
            shown.append(messageFonts->itemText(i));
    }
    QStringList installed;
    for (const QString& family : fixedOrder) {
        if (QFontDatabase::families().contains(family))
            installed.append(family);
    }
    QVERIFY(installed.contains(kCjkFont));
    QCOMPARE(shown, installed);

    // What one list must look like at start: name, item count, chosen index, first item, chosen
    // text and last item.
    struct ListState {
        const char* name;
        int count;
        int current;
        QString first;
        QString currentText;
        QString last;
    };
    // The counts come from ranges around a neutral item. Combo15 has 60 steps on each side of "原形"
    // plus that item (121, with "原形" at index 60). Combo10_1 and Combo10_2 have 20 on each side
    // (41). Combo17 runs from "原形" up to +60 (61).
    const ListState lists[] = {
        {"Combo4", 17, 5, "0", "5", "16"},
        {"Combo15", 121, 60, "上移60", "原形", "下移60"},
        {"Combo17", 61, 0, "原形", "原形", "+60"},
        {"Combo13", 17, 16, "⒈蓝透明背景A", "⒘无背景全透明", "⒘无背景全透明"},
        {"Combo27", 10, 1, "⒈字符最亮", "⒉字符较亮", "⒑深黄无背景"},
        {"Combo10_0", 2, 0, "大号", "大号", "小号"},
        {"Combo10_1", 41, 20, "上移20", "原形", "下移20"},
        {"Combo10_2", 41, 20, "缩小20", "原形", "放大20"},
        {"Combo10_3", 30, 0, "1", "1", "30"},
    };
    for (const ListState& expectedList : lists) {
        QComboBox* list = desk.list(QString::fromLatin1(expectedList.name));
        QCOMPARE(list->count(), expectedList.count);
        QCOMPARE(list->currentIndex(), expectedList.current);
        QCOMPARE(list->itemText(0), expectedList.first);
        QCOMPARE(list->currentText(), expectedList.currentText);
        QCOMPARE(list->itemText(list->count() - 1), expectedList.last);
        QVERIFY(!list->isEditable());
    }
    // A middle item of Combo13 is checked too, since the first and last items alone do not fix the
    // numbering between them.
    QCOMPARE(desk.list(QStringLiteral("Combo13"))->itemText(13), QStringLiteral("⒕绿背景覆盖"));

    // Start-up text of each picture-panel box.
    const std::pair<const char*, QString> boxes[] = {
        {"Text12", "32"}, {"Text22", "8"}, {"Text9", "150"}, {"Text23", "50"}, {"Text15", "0"}};
    for (const auto& [name, text] : boxes)
        QCOMPARE(desk.box(QString::fromLatin1(name))->text(), text);
    QCOMPARE(desk.find<QPlainTextEdit>(QStringLiteral("RichTextBox4"))->toPlainText(),
             QStringLiteral("在这里输入图文字符信息"));
    QVERIFY(desk.find<QRadioButton>(QStringLiteral("Option5_0"))->isChecked());
    QVERIFY(desk.find<QCheckBox>(QStringLiteral("Check4"))->isChecked());
    QCOMPARE(desk.find<QPlainTextEdit>(QStringLiteral("Text7"))->toPlainText(),
             QStringLiteral("编辑滚动图文短信\n"));
    QVERIFY(!desk.find<QCheckBox>(QStringLiteral("Check1"))->isChecked());
    QVERIFY(desk.find<QCheckBox>(QStringLiteral("Check3"))->isChecked());
    QCOMPARE(desk.window->panelCode(), MainWindow::PanelCode::Send);
}

// Every way into a panel, from every panel: that panel alone in front, its own button disabled
// and the other two editor buttons enabled.
void GraphicsWindowTest::onePanelInFrontWhateverCameBefore() {
    // One way of bringing a panel to the front and what must follow. ownButton is the editor
    // button disabled afterwards, or null when none is; code is the panel code the window reports.
    struct Way {
        const char* opener; // a button, or "mode N" for the send mode list
        const char* front;  // the panel in front
        const char* ownButton;
        MainWindow::PanelCode code;
    };
    using Code = MainWindow::PanelCode;
    const QList<Way> ways{
        {"Command26", "Frame12", "Command26", Code::StaticPicture},
        {"Command15", "Frame10", "Command15", Code::GraphicMessage},
        {"Command43", "Frame14", "Command43", Code::BootScroll},
        {"Command5", "Frame15", nullptr, Code::ScrollParameters},
        {"Command32", "Frame4", nullptr, Code::Send},
        {"mode 2", "Frame4", nullptr, Code::Send},
        {"mode 4", "Frame12", "Command26", Code::Send}, // the picture modes edit in the picture panel
    };
    // Every panel the check looks at; after each way exactly one of these must be visible.
    const QStringList panels{"Frame4", "Frame10", "Frame12", "Frame14", "Frame15"};
    const QStringList editorButtons{"Command26", "Command15", "Command43"};
    Desk desk;
    desk.start();
    // "mode N" picks send mode N; any other opener is the object name of a button to click.
    const auto open = [&desk](const QString& opener) {
        if (opener.startsWith(QLatin1String("mode ")))
            desk.pickMode(opener.mid(5).toInt());
        else
            desk.click(opener);
    };
    const auto isMode = [](const Way& way) { return QLatin1String(way.opener).startsWith(u"mode "); };
    // Every way is tried after every way. Each pair starts from send mode 0, so the pair before
    // leaves no mode behind.
    for (const Way& before : ways) {
        for (const Way& way : ways) {
            desk.pickMode(0);
            open(QLatin1String(before.opener));
            // A panel's own button is disabled while it is in front.
            if (QLatin1String(before.ownButton) == QLatin1String(way.opener))
                continue;
            open(QLatin1String(way.opener));
            // "字幕发送界面" goes back to the panel of the send mode in use.
            const Way& expected = QLatin1String(way.opener) == u"Command32" && isMode(before) ? before : way;
            const QString what =
                QStringLiteral("%1 after %2").arg(QLatin1String(way.opener), QLatin1String(before.opener));
            QStringList shown;
            for (const QString& panel : panels) {
                if (desk.find<QWidget>(panel)->isVisible())
                    shown.append(panel);
            }
            QVERIFY2(shown == QStringList{expected.front}, qPrintable(what + u' ' + shown.join(u',')));
            // Each editor button must be enabled exactly when it is not the expected own button. A
            // null ownButton matches none, so all three stay enabled.
            for (const QString& button : editorButtons)
                QVERIFY2(desk.find<QPushButton>(button)->isEnabled() !=
                             (button == QLatin1String(expected.ownButton)),
                         qPrintable(what + u' ' + button));
            QVERIFY2(desk.window->panelCode() == expected.code, qPrintable(what));
        }
    }
}

// Walks the three editor buttons in turn. Each click hides the panel before it and re-enables that
// panel's button. A send-mode pick then shows the picture panel titled with the mode while the
// code stays Send. Nothing here writes to the port or raises a message.
void GraphicsWindowTest::panelNavigation() {
    Desk desk;
    desk.start();
    QGroupBox* picture = desk.find<QGroupBox>(QStringLiteral("Frame12"));
    QGroupBox* message = desk.find<QGroupBox>(QStringLiteral("Frame10"));
    QPushButton* staticButton = desk.find<QPushButton>(QStringLiteral("Command26"));
    QPushButton* messageButton = desk.find<QPushButton>(QStringLiteral("Command15"));
    QPushButton* bootButton = desk.find<QPushButton>(QStringLiteral("Command43"));

    desk.click(QStringLiteral("Command26"));
    QVERIFY(picture->isVisible());
    QVERIFY(!desk.window->sendPanel()->isVisible());
    QVERIFY(!staticButton->isEnabled());
    QCOMPARE(desk.window->panelCode(), MainWindow::PanelCode::StaticPicture);

    desk.click(QStringLiteral("Command15"));
    QVERIFY(message->isVisible());
    QVERIFY(!picture->isVisible());
    QVERIFY(!messageButton->isEnabled());
    QVERIFY(staticButton->isEnabled());
    QCOMPARE(desk.window->panelCode(), MainWindow::PanelCode::GraphicMessage);

    desk.click(QStringLiteral("Command43"));
    QVERIFY(!message->isVisible());
    QVERIFY(!bootButton->isEnabled());
    QVERIFY(messageButton->isEnabled());
    QCOMPARE(desk.window->panelCode(), MainWindow::PanelCode::BootScroll);

    desk.pickMode(5);
    QVERIFY(picture->isVisible());
    QCOMPARE(picture->title(), QStringLiteral("当前发送模式 → 静止开机图文"));
    QVERIFY(!staticButton->isEnabled());
    QVERIFY(bootButton->isEnabled());
    QCOMPARE(desk.window->panelCode(), MainWindow::PanelCode::Send);

    desk.pickMode(0);
    QVERIFY(!picture->isVisible());
    QVERIFY(desk.window->sendPanel()->isVisible());
    QVERIFY(staticButton->isEnabled());
    QVERIFY(desk.op.messages.isEmpty());
    QVERIFY(desk.writes().isEmpty());
}

// stored is the content of xinghao.txt before start (empty: no file). enabled says whether the
// shift and zoom lists are usable. written is what the file holds after start (empty: absent or
// empty).
void GraphicsWindowTest::productModelSwitchesShiftAndZoom_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("missing") << QByteArray() << true << QByteArray();
    QTest::newRow("KR-A") << QByteArray("0") << true << QByteArray("0");
    // Only the first line counts, and the file is rewritten with it alone, so "1\r\nmore" becomes
    // "1".
    QTest::newRow("KR-B") << QByteArray("1\r\nmore") << false << QByteArray("1");
    // Any other first line is the last model: the lists go off and the file names it.
    QTest::newRow("KR-C") << QByteArray("2") << false << QByteArray("2");
    QTest::newRow("out of range") << QByteArray("3") << false << QByteArray("2");
    QTest::newRow("not a number") << QByteArray("x") << false << QByteArray("2");
    // Nothing is trimmed: " 0" is not "0", so it counts as the last model like any other
    // unreadable line.
    QTest::newRow("padded") << QByteArray(" 0") << false << QByteArray("2");
    QTest::newRow("empty") << QByteArray("\r\n") << false << QByteArray("2");
}

void GraphicsWindowTest::productModelSwitchesShiftAndZoom() {
    QFETCH(QByteArray, stored);
    QFETCH(bool, enabled);
    QFETCH(QByteArray, written);
    Desk desk;
    if (!stored.isEmpty())
        desk.saveFile(QStringLiteral("xinghao.txt"), stored);
    // Start reads the model file and writes it back in normal form.
    desk.start();
    QCOMPARE(desk.list(QStringLiteral("Combo10_1"))->isEnabled(), enabled);
    QCOMPARE(desk.list(QStringLiteral("Combo10_2"))->isEnabled(), enabled);
    QCOMPARE(desk.readFile(QStringLiteral("xinghao.txt")).value_or(QByteArray()), written);
}

// A download ends only a countdown in its own display-time box; a send ends only one in the
// auto-close box. A countdown elsewhere runs on until a new one takes over.
void GraphicsWindowTest::countdownsOfOtherBoxesRunOn() {
    Desk desk;
    desk.start();
    // Text18 holds the seconds for the auto-close countdown that Command25_0 starts.
    QLineEdit* seconds = desk.box(QStringLiteral("Text18"));
    seconds->setText(QStringLiteral("10"));
    desk.click(QStringLiteral("Command25_0"));
    QVERIFY(isCounting(seconds));

    desk.pickMode(4);      // "静止临时图文"
    // With no file chosen, Command30 sends nothing and the countdown already in Text18 keeps
    // running.
    desk.op.files.clear(); // the file chooser is cancelled
    desk.click(QStringLiteral("Command30"));
    QVERIFY(isCounting(seconds));

    // A picture with a display time takes the countdown over: the seconds box gets its value back.
    QLineEdit* time = desk.box(QStringLiteral("Text15"));
    time->setText(QStringLiteral("5"));
    // A 16 × 2 picture whose 2 × 2 left corner is black, sent with display time 5.
    desk.op.files = {desk.picture(QStringLiteral("dot.bmp"), {16, 2}, QRect(0, 0, 2, 2))};
    desk.click(QStringLiteral("Command30"));
    QVERIFY(isCounting(time));
    QVERIFY(!isCounting(seconds));
    // Losing the countdown restores the operator's 10 in Text18, not the number it had counted
    // down to.
    QCOMPARE(seconds->text(), QStringLiteral("10"));

    // A scroll send without auto-close leaves the picture's countdown running.
    desk.pickMode(0);
    // Seconds 0 means no auto-close, so this send starts no countdown and does not end the one in
    // Text15.
    seconds->setText(QStringLiteral("0"));
    desk.click(QStringLiteral("Command25_0"));
    QVERIFY(isCounting(time));
}

void GraphicsWindowTest::pictureDownloadSendsHeaderRowsAndCountsDown() {
    Desk desk;
    desk.start();
    // Mode 5 sends the boot picture, slot 2 in the header below.
    desk.pickMode(5); // "静止开机图文"
    // 20 × 10, the left ten columns black: widened to 32 columns, x takes source column x·20 div 32,
    // so columns 0..15 are black.
    desk.op.files = {desk.picture(QStringLiteral("half.bmp"), {20, 10}, QRect(0, 0, 10, 10))};
    QLineEdit* time = desk.box(QStringLiteral("Text15"));
    time->setText(QStringLiteral("5"));
    desk.click(QStringLiteral("Command30"));

    // Each of the 10 rows is 32 dots in four bytes, first dot in bit 7. x·20 div 32 stays below 10
    // up to x = 15 (300 div 32 = 9, 320 div 32 = 10), so the row is FF FF 00 00.
    QByteArray rows;
    for (int row = 0; row < 10; ++row)
        rows += hex("FF FF 00 00");
    const QList<QByteArray> expected{
        // header, broadcast, StaticImage, W/8 = 4, H = 10, offset 8, position 150, ⒉ with ⒘ (0x30),
        // slot 2, no queue, boot flag, 5 s
        hex("5A 5B FF 88 04 00 0A 08 00 96 30 02 00 01 00 05"),
        rows,
    };
    // Two writes: the 16-byte header, then all 40 row bytes in a single write.
    QCOMPARE(desk.writes(), expected);
    QVERIFY2(desk.op.messages.isEmpty(), qPrintable(desk.op.messageTexts().join(u'\n')));
    QVERIFY(desk.op.statusLog.join(u'|').contains(QStringLiteral("操作完成")));

    // The display time counts down in its own box.
    QVERIFY(isCounting(time));
    // The send panel owns one countdown that every box shares; box() tells which box it is
    // counting in now.
    AutoCloseCountdown& countdown = desk.window->sendPanel()->countdown();
    QCOMPARE(countdown.box(), time);
    QStringList shown;
    for (int tick = 0; tick < 5; ++tick) {
        countdown.tick();
        shown.append(time->text());
    }
    // Each tick lowers the shown number by one. The fifth tick ends the countdown and puts the
    // operator's 5 back instead of showing 0.
    QCOMPARE(shown, (QStringList{"4", "3", "2", "1", "5"}));
    QVERIFY(!isCounting(time));
    // The scroll sends count in their own box again.
    QCOMPARE(countdown.box(), desk.find<QLineEdit>(QStringLiteral("Text18")));

    // A download during a countdown sends the operator's seconds, not the ones left.
    desk.op.files = {desk.dir.filePath(QStringLiteral("half.bmp"))};
    // This download restarts the countdown, and two ticks leave Text15 at 3 before the next
    // download.
    desk.click(QStringLiteral("Command30"));
    countdown.tick();
    countdown.tick();
    desk.port.clearRecord();
    desk.op.files = {desk.dir.filePath(QStringLiteral("half.bmp"))};
    desk.click(QStringLiteral("Command30"));
    // The header's last two bytes are the display time, still 00 05 although the box showed 3;
    // after the send the box is back at 5.
    QCOMPARE(desk.writes().value(0).right(2), hex("00 05"));
    QCOMPARE(time->text(), QStringLiteral("5"));
}

// file is the name the file chooser returns (empty: cancelled). message is the expected text
// (empty: not checked), and title is the expected dialog title.
void GraphicsWindowTest::pictureRefusalsSendNothing_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");
    QTest::newRow("too wide") << "wide.bmp"
                              << "图片的宽度不能大于896像素"
                              << "";
    // 896 × 297 is 266112 dots, above the 265216 limit (896 × 296). Its width is within 896, so
    // only the pixel limit refuses it.
    QTest::newRow("too many pixels") << "big.bmp"
                                     << "这张图片太大了，图片的最大像素不能大于265216像素"
                                     << "";
    QTest::newRow("not a picture") << "broken.bmp"
                                   << ""
                                   << "错误";
    QTest::newRow("no file chosen") << ""
                                    << ""
                                    << "";
}

void GraphicsWindowTest::pictureRefusalsSendNothing() {
    QFETCH(QString, file);
    QFETCH(QString, message);
    QFETCH(QString, title);
    Desk desk;
    desk.start();
    desk.pickMode(4);
    desk.picture(QStringLiteral("wide.bmp"), {897, 10});
    desk.picture(QStringLiteral("big.bmp"), {896, 297});
    // Starts with "BM" like a BMP file but holds no picture.
    QFile broken(desk.dir.filePath(QStringLiteral("broken.bmp")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("BM not really a picture");
    broken.close();
    if (!file.isEmpty())
        desk.op.files = {desk.dir.filePath(file)};
    // The port may already have been opened during start, so only openings caused by the click
    // count.
    const int openedAtStart = desk.port.openCount();
    desk.click(QStringLiteral("Command30"));
    QVERIFY(desk.writes().isEmpty());
    QCOMPARE(desk.port.openCount(), openedAtStart);
    QVERIFY(!desk.op.statusVisible);
    // A cancelled chooser does nothing silently; every other refusal raises exactly one message.
    if (file.isEmpty()) {
        QVERIFY(desk.op.messages.isEmpty());
        return;
    }
    QCOMPARE(desk.op.messages.size(), 1);
    if (!message.isEmpty())
        QCOMPARE(desk.op.messages.at(0).text, message);
    QCOMPARE(desk.op.messages.at(0).title, title);
}

// escapeAfterWrites lists the write counts, header included, after which Esc is pressed.
// wholeFrame says whether the frame must still go out in full.
void GraphicsWindowTest::escapeStopsAPictureDownload_data() {
    QTest::addColumn<QList<int>>("escapeAfterWrites");
    QTest::addColumn<bool>("wholeFrame");
    // The header, then 175 writes of 64 row bytes.
    QTest::newRow("once: the frame finishes") << QList<int>{10} << true;
    QTest::newRow("twice: cut off at once") << QList<int>{10, 20} << false;
}

void GraphicsWindowTest::escapeStopsAPictureDownload() {
    QFETCH(QList<int>, escapeAfterWrites);
    QFETCH(bool, wholeFrame);
    Desk desk;
    desk.start();
    desk.pickMode(4);
    // 896 × 100 dots is 11200 data bytes, exactly 175 chunks of 64 after the 16-byte header.
    desk.op.files = {desk.picture(QStringLiteral("wide.bmp"), {896, 100}, QRect(0, 0, 896, 1))};
    int writes = 0;
    // Counting every write makes the Esc land while the download runs. The handler is removed
    // right after the click so it cannot disturb the later download.
    desk.port.onWrite([&](const QByteArray&, test::FakeSerialPort&) {
        if (escapeAfterWrites.contains(++writes))
            QTest::keyClick(desk.window.get(), Qt::Key_Escape);
    });
    desk.click(QStringLiteral("Command30"));
    desk.port.onWrite({});

    const qsizetype sent = desk.port.written().size();
    if (wholeFrame) {
        // A single Esc only announces that the frame will be finished: all 16 + 11200 bytes go out
        // and no message appears.
        QCOMPARE(sent, qsizetype{16 + 896 * 100 / 8});
        QVERIFY2(desk.op.messages.isEmpty(), qPrintable(desk.op.messageTexts().join(u'\n')));
    } else {
        // A second Esc stops right after the write it follows: the header and 19 chunks (writes 2
        // to 20), then the message that the device will take what follows as frame data.
        QCOMPARE(sent, qsizetype{16 + 19 * 64});
        QCOMPARE(desk.op.messageTexts(),
                 QStringList{QStringLiteral("已立即中止（设备会把后面的命令当作本帧数据）")});
    }
    // In both cases the finishing notice, with its remaining seconds, appears exactly once and the
    // completion notice never does. Afterwards the status is hidden and the port closed.
    const QRegularExpression finishing(QStringLiteral(
        "^\r\n正在完成当前帧，剩余约\\d+秒；再按一次 Esc 立即中止（设备会把后面的命令当作本帧数据）$"));
    QCOMPARE(desk.op.statusLog.filter(finishing).size(), 1);
    QVERIFY(!desk.op.statusLog.join(u'|').contains(QStringLiteral("操作完成")));
    QVERIFY(!desk.op.statusVisible);
    QVERIFY(!desk.port.isOpen());

    // The request ends with its download: the next one runs to its end.
    desk.op.clear();
    desk.op.files = {desk.dir.filePath(QStringLiteral("wide.bmp"))};
    desk.click(QStringLiteral("Command30"));
    // The Esc does not outlive the download it stopped.
    QVERIFY(desk.op.statusLog.join(u'|').contains(QStringLiteral("操作完成")));
}

void GraphicsWindowTest::verticalTextPreviewMatchesTheDownload() {
    Desk desk;
    desk.start();
    // Opened from a text mode, the picture panel edits the logo image, which is slot 0 in the
    // header below.
    desk.click(QStringLiteral("Command26")); // in a text mode: the logo
    desk.chooseFont(QStringLiteral("Combo16"));
    QPlainTextEdit* text = desk.find<QPlainTextEdit>(QStringLiteral("RichTextBox4"));
    QRadioButton* vertical = desk.find<QRadioButton>(QStringLiteral("Option5_1"));
    text->setPlainText(QStringLiteral("AB\nC"));
    vertical->click();
    // Vertical layout turns each typed line into a column, with the first line rightmost: "AB" and
    // "C" become rows "CA" and " B", the short line padded with a space. While vertical, the text
    // is read-only and the vertical option cannot be clicked again.
    QCOMPARE(text->toPlainText(), QStringLiteral("CA\n B"));
    QVERIFY(text->isReadOnly());
    QVERIFY(!vertical->isEnabled());

    desk.trigger(QStringLiteral("PreviewText12"));
    PreviewWindow* preview = desk.preview();
    QVERIFY(preview->isVisible());
    const QImage shown = preview->image();
    QVERIFY(!shown.isNull());
    QCOMPARE(shown.width() % 16, 0);
    QCOMPARE(shown.height(), 2 * (32 + 5) - 5); // two lines of 32 px, 5 px apart
    // The preview label shows the image at twice its size.
    QCOMPARE(preview->imageLabel()->pixmap().size(), shown.size() * 2);
    QVERIFY(desk.writes().isEmpty());

    // Drawing the preview wrote nothing; Command31 is what sends.
    desk.click(QStringLiteral("Command31"));
    // The data goes out in 64-byte chunks after the 16 header bytes.
    const QByteArray header = desk.port.written().left(16);
    // Byte 4 of the header is the width in bytes. Bytes 5 and 6 hold the 69 rows, high byte first.
    QCOMPARE(quint8(header.at(4)) * 8, shown.width());
    QCOMPARE(header.mid(5, 2), hex("00 45"));     // 69 rows
    QCOMPARE(header.mid(11, 3), hex("00 00 00")); // logo slot, no queue, no boot flag
    // The row data, decoded at the preview's size, gives back the preview image exactly.
    QCOMPARE(graphics::rowImageToPicture(desk.port.written().mid(16), shown.width(), shown.height()), shown);

    // Back to horizontal: the typed text returns, editable.
    desk.find<QRadioButton>(QStringLiteral("Option5_0"))->click();
    // The typed horizontal text was kept aside and returns unchanged and editable.
    QCOMPARE(text->toPlainText(), QStringLiteral("AB\nC"));
    QVERIFY(!text->isReadOnly());
    QVERIFY(vertical->isEnabled());
}

void GraphicsWindowTest::displayParamsCarryTheBootSlot() {
    Desk desk;
    desk.start();
    desk.pickMode(5);
    desk.list(QStringLiteral("Combo27"))->setCurrentIndex(4); // "⒌浅黄黑背景"
    // Offset 12, sent with the default position 150 from Text9.
    desk.box(QStringLiteral("Text22"))->setText(QStringLiteral("12"));
    desk.click(QStringLiteral("Command14"));
    // StaticDisplayParams, offset 12, position 150, 0x6D, slot 2, fixed 01, no queue
    QCOMPARE(desk.writes(), QList<QByteArray>{hex("5A 5B FF 8B 0C 00 96 6D 02 01 00")});

    // An offset the frame cannot carry is refused with its own reset value.
    desk.port.clearRecord();
    // The frame holds the offset in one byte (0C above), so 256 is refused: nothing is written,
    // the box returns to its start value 8 and an error message appears.
    desk.box(QStringLiteral("Text22"))->setText(QStringLiteral("256"));
    desk.click(QStringLiteral("Command14"));
    QVERIFY(desk.writes().isEmpty());
    QCOMPARE(desk.box(QStringLiteral("Text22"))->text(), QStringLiteral("8"));
    QCOMPARE(desk.op.messages.size(), 1);
    QCOMPARE(desk.op.messages.at(0).title, QStringLiteral("错误"));
}

// slot is the byte each send mode puts in the display-parameter frame: 1 for the temporary
// picture, 2 for the boot picture, 0 for the logo. Text modes reach the picture panel only through
// Command26 and use the logo slot.
void GraphicsWindowTest::eachSendModeNamesItsImage_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("slot");
    QTest::newRow("静止临时图文") << 4 << 1;
    QTest::newRow("静止开机图文") << 5 << 2;
    QTest::newRow("静止台标图文") << 6 << 0;
    QTest::newRow("静止—大号字, panel opened") << 2 << 0;
    QTest::newRow("滚动—大号字, panel opened") << 0 << 0;
}

void GraphicsWindowTest::eachSendModeNamesItsImage() {
    QFETCH(int, mode);
    QFETCH(int, slot);
    Desk desk;
    desk.start();
    desk.pickMode(mode);
    if (mode < 4)
        desk.click(QStringLiteral("Command26")); // "编辑开机静止信息"
    // Drops whatever start and the mode switch wrote, so writes.at(0) is the Command14 frame.
    desk.port.clearRecord();
    desk.click(QStringLiteral("Command14"));
    const QList<QByteArray> writes = desk.writes();
    QVERIFY(!writes.isEmpty());
    QCOMPARE(writes.at(0).size(), 11);
    // Byte 8 of the 11-byte frame holds the slot, as in the frame checked in
    // displayParamsCarryTheBootSlot.
    QCOMPARE(int(quint8(writes.at(0).at(8))), slot); // the slot byte of StaticDisplayParams
}

// One row a box: the box and the field rule it must be checked with.
void GraphicsWindowTest::fieldValidators_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("field");
    QTest::newRow("字符点阵") << "Text12" << int(FieldId::PictureFontSize);
    QTest::newRow("水平偏移") << "Text22" << int(FieldId::PictureOffset);
    QTest::newRow("垂直位移") << "Text9" << int(FieldId::PicturePosition);
    QTest::newRow("灰度调整") << "Text23" << int(FieldId::PictureGray);
    QTest::newRow("显示时间") << "Text15" << int(FieldId::PictureDisplayTime);
}

// The boxes are checked in mode 4 with the picture panel in front.
void GraphicsWindowTest::fieldValidators() {
    QFETCH(QString, box);
    QFETCH(int, field);
    Desk desk;
    desk.start();
    desk.pickMode(4);
    QLineEdit* edit = desk.box(box);
    desk.expectBoxFollowsRule(edit, FieldId(field));
}

void GraphicsWindowTest::picturePanelFilesOnlyStoredWhenLoadedOrUsed() {
    // Eleven stored values in this order: Text12, Combo4, the font index, Combo15, Combo17, Check4
    // (1 ticked), Text22, Text9, Combo13, Text23 and Combo27.
    // startupInPictureModeLoadsTheFilesOnce shows the mapping. The display time Text15 is not
    // among them.
    const QByteArray params = eleven("24|3|0|50|2|0|9|200|5|-20|3");

    // A run in a text mode that never touches the panel leaves the operator's files alone.
    Desk untouched;
    untouched.saveFile(QStringLiteral("jz_pic_cs.txt"), params);
    // Written through the store, so the comparison below is against the bytes the store itself
    // produced.
    untouched.store.writeWhole(QStringLiteral("pic_char.txt"), QStringLiteral("我的\r\n台标"));
    const auto text = untouched.readFile(QStringLiteral("pic_char.txt"));
    untouched.start();
    // Opening the panel by its button only shows it: the files are neither loaded nor written back
    // at close.
    untouched.click(QStringLiteral("Command26")); // only looked at
    untouched.window->close();
    QCOMPARE(untouched.readFile(QStringLiteral("jz_pic_cs.txt")), params);
    QCOMPARE(untouched.readFile(QStringLiteral("pic_char.txt")), text);

    // Used: the fields and the horizontal text are stored, even while vertical text is shown.
    Desk used;
    used.start();
    used.click(QStringLiteral("Command26"));
    // Editing the text and the offset counts as use, although nothing was loaded from files in
    // this run.
    used.find<QPlainTextEdit>(QStringLiteral("RichTextBox4"))->setPlainText(QStringLiteral("横\n排"));
    used.box(QStringLiteral("Text22"))->setText(QStringLiteral("20"));
    used.find<QRadioButton>(QStringLiteral("Option5_1"))->click();
    used.pickMode(0);
    used.click(QStringLiteral("Command26")); // reopened in vertical layout
    used.window->close();
    // The stored text is the horizontal one with CRLF endings, not the vertical form shown at
    // close.
    QCOMPARE(used.store.readSavedText(QStringLiteral("pic_char")), QStringLiteral("横\r\n排"));
    // The font line is the index of the default font in the picture panel's list.
    const int font = used.list(QStringLiteral("Combo16"))->findText(kCjkFont);
    // Defaults except the offset: 32, Combo4 index 5, the font, Combo15 and Combo17 at "原形" (60
    // and 0), Check4 ticked, offset 20, position 150, Combo13 index 16, gray 50 and Combo27 index
    // 1.
    QCOMPARE(used.readFile(QStringLiteral("jz_pic_cs.txt")),
             eleven(qPrintable(QStringLiteral("32|5|%1|60|0|1|20|150|16|50|1").arg(font))));
}

void GraphicsWindowTest::startupInPictureModeLoadsTheFilesOnce() {
    Desk desk;
    // A stored mode of 4 starts the window in the temporary-picture mode, which loads both files
    // during start.
    desk.saveFile(QStringLiteral("end_fs_mode.txt"), "4");
    desk.saveFile(QStringLiteral("jz_pic_cs.txt"), eleven("24|3|0|50|2|0|9|200|5|-20|3"));
    desk.store.writeWhole(QStringLiteral("pic_char.txt"), QStringLiteral("我的\r\n台标"));
    desk.start();
    QVERIFY(desk.find<QGroupBox>(QStringLiteral("Frame12"))->isVisible());
    QCOMPARE(desk.box(QStringLiteral("Text12"))->text(), QStringLiteral("24"));
    // Each list takes the index stored for it, here Combo4 index 3.
    QCOMPARE(desk.list(QStringLiteral("Combo4"))->currentIndex(), 3);
    QCOMPARE(desk.list(QStringLiteral("Combo15"))->currentIndex(), 50);
    QCOMPARE(desk.list(QStringLiteral("Combo17"))->currentIndex(), 2);
    QVERIFY(!desk.find<QCheckBox>(QStringLiteral("Check4"))->isChecked());
    QCOMPARE(desk.box(QStringLiteral("Text22"))->text(), QStringLiteral("9"));
    QCOMPARE(desk.box(QStringLiteral("Text9"))->text(), QStringLiteral("200"));
    QCOMPARE(desk.list(QStringLiteral("Combo13"))->currentIndex(), 5);
    QCOMPARE(desk.box(QStringLiteral("Text23"))->text(), QStringLiteral("-20"));
    QCOMPARE(desk.list(QStringLiteral("Combo27"))->currentIndex(), 3);
    QPlainTextEdit* text = desk.find<QPlainTextEdit>(QStringLiteral("RichTextBox4"));
    QCOMPARE(text->toPlainText(), QStringLiteral("我的\n台标"));

    // Later switches keep what the fields hold.
    desk.store.writeWhole(QStringLiteral("pic_char.txt"), QStringLiteral("changed"));
    desk.box(QStringLiteral("Text12"))->setText(QStringLiteral("40"));
    desk.pickMode(0);
    desk.pickMode(6);
    QCOMPARE(desk.box(QStringLiteral("Text12"))->text(), QStringLiteral("40"));
    QCOMPARE(text->toPlainText(), QStringLiteral("我的\n台标"));

    // Loaded in this run: stored at exit.
    desk.window->close();
    // Only the first value changes, to the edited 40.
    QCOMPARE(desk.readFile(QStringLiteral("jz_pic_cs.txt")), eleven("40|3|0|50|2|0|9|200|5|-20|3"));
    QCOMPARE(desk.store.readSavedText(QStringLiteral("pic_char")), QStringLiteral("我的\r\n台标"));
}

void GraphicsWindowTest::aStoredFontChoiceWinsOverTheDefault() {
    Desk desk;
    desk.saveFile(QStringLiteral("end_fs_mode.txt"), "4");
    // Line 3 picks the font after the default one in the picture panel's list.
    const QStringList fonts = graphics::installedFontLists().threePass;
    QVERIFY(fonts.size() >= 2);
    // The index after the default one, wrapping to 0 when the default is last. Stored as the third
    // value, it must win over the default choice.
    const int other = static_cast<int>((fonts.indexOf(kCjkFont) + 1) % fonts.size());
    desk.saveFile(QStringLiteral("jz_pic_cs.txt"),
                  eleven(qPrintable(QStringLiteral("24|3|%1|50|2|0|9|200|5|-20|3").arg(other))));
    desk.start();
    QCOMPARE(desk.list(QStringLiteral("Combo16"))->currentText(), fonts.at(other));
}

void GraphicsWindowTest::messageTextDownloadRecordsTheSlot() {
    Desk desk;
    desk.start();
    desk.pickMode(2); // "静止—大号字" shows the large slots
    desk.click(QStringLiteral("Command15"));
    desk.chooseFont(QStringLiteral("Combo11"));
    QPlainTextEdit* text = desk.find<QPlainTextEdit>(QStringLiteral("Text7"));
    text->setPlainText(QStringLiteral("你好\n\n"));
    desk.click(QStringLiteral("Command2"));

    // The header, then the cells in 64-byte chunks.
    const QList<QByteArray> writes{desk.port.written().left(11), desk.port.written().mid(11)};
    // Byte 5 is the cell count n, which depends on how wide the text draws in the chosen font.
    const int cells = quint8(writes.at(0).at(5));
    QVERIFY(cells >= 1);
    // header, broadcast, GraphicMessage 01, n, large, slot index 0, show, no queue, n
    QCOMPARE(writes.at(0), hex("5A 5B FF 81 01") + char(cells) + hex("00 00 01 00") + char(cells));
    // Each large cell is 48 × 48 dots, or 288 bytes. The trailer is 5 bytes plus 2 per cell, so 2
    // cells would give 576 + 5 + 4 = 585 bytes.
    QCOMPARE(writes.at(1).size(), cells * 288 + 5 + 2 * cells);
    // trailer: 01 n n A1 F2, then A1 EE for each cell drawn from text
    QVERIFY(writes.at(1).endsWith(hex("01") + char(cells) + char(cells) + hex("A1 F2") +
                                  hex("A1 EE").repeated(cells)));
    // The download drops the trailing blank lines from the text box.
    QCOMPARE(text->toPlainText(), QStringLiteral("你好"));
    QCOMPARE(desk.op.messageTexts(), QStringList{QStringLiteral("操作完成！")});

    const QString list = desk.window->sendPanel()->messageText();
    // The send panel lists the large slots: slot 1 now holds the text and slot 2 is still unknown.
    // DXD.TXT keeps the same record as its first line.
    QVERIFY2(list.startsWith(QStringLiteral("[01]:你好\r\n[02]:") + kNoRecord), qPrintable(list));
    QCOMPARE(desk.store.readLines(QStringLiteral("DXD.TXT")).value().value(0), QStringLiteral("[01]:你好"));

    // A small slot is not the large static mode's business.
    desk.list(QStringLiteral("Combo10_0"))->setCurrentIndex(1);
    // Small size, slot index 4 and shift index 3. The record goes into DXX.TXT as slot [05], while
    // the send panel's list, which shows the large slots in this mode, stays as it was.
    desk.list(QStringLiteral("Combo10_3"))->setCurrentIndex(4);
    desk.list(QStringLiteral("Combo10_1"))->setCurrentIndex(3);
    desk.click(QStringLiteral("Command2"));
    QCOMPARE(desk.window->sendPanel()->messageText(), list);
    QCOMPARE(desk.store.readLines(QStringLiteral("DXX.TXT")).value().value(4), QStringLiteral("[05]:你好"));

    // Reopening shows the last text with the shift, the zoom and the slot back at their start.
    text->setPlainText(QStringLiteral("other"));
    // Leaving through Command43 and coming back brings the last sent text back over "other". Shift
    // and slot return to their start values, but the size stays small.
    desk.click(QStringLiteral("Command43"));
    desk.click(QStringLiteral("Command15"));
    QCOMPARE(text->toPlainText(), QStringLiteral("你好"));
    QCOMPARE(desk.list(QStringLiteral("Combo10_1"))->currentText(), QStringLiteral("原形"));
    QCOMPARE(desk.list(QStringLiteral("Combo10_3"))->currentText(), QStringLiteral("1"));
    QCOMPARE(desk.list(QStringLiteral("Combo10_0"))->currentText(), QStringLiteral("小号"));
}

void GraphicsWindowTest::messagePictureDownloadAndPreview() {
    Desk desk;
    desk.start();
    desk.pickMode(3); // "静止—小号字" shows the small slots
    desk.click(QStringLiteral("Command15"));
    desk.list(QStringLiteral("Combo10_0"))->setCurrentIndex(1);
    desk.list(QStringLiteral("Combo10_3"))->setCurrentIndex(2);
    // Unticked Check3 puts "not shown" in the header's show byte.
    desk.find<QCheckBox>(QStringLiteral("Check3"))->setChecked(false);
    // The name uses full-width letters, yet the stored record below shows it as plain "logo1.bmp".
    const QString file = desk.picture(QStringLiteral("ｌｏｇｏ1.bmp"), {100, 30}, QRect(0, 0, 40, 30));

    desk.op.files = {file};
    desk.trigger(QStringLiteral("PreviewPicture10"));
    const QImage shown = desk.preview()->image();
    // The 100 × 30 picture fills four small 32 × 32 cells, 128 × 32 in all.
    QCOMPARE(shown.size(), QSize(128, 32));
    QVERIFY(desk.writes().isEmpty());

    desk.op.files = {file};
    desk.click(QStringLiteral("Command24"));
    const QList<QByteArray> writes{desk.port.written().left(11), desk.port.written().mid(11)};
    // header, broadcast, GraphicMessage 01, 4 cells, small, slot index 2, not shown, no queue, 4
    QCOMPARE(writes.at(0), hex("5A 5B FF 81 01 04 01 02 00 00 04"));
    // Four cells of 128 bytes, then the 5-byte trailer head and 2 bytes per cell.
    QCOMPARE(writes.at(1).size(), 4 * 128 + 5 + 8);
    // A1 F5 marks a cell drawn from a picture, where text cells carry A1 EE.
    QVERIFY(writes.at(1).endsWith(hex("01 04 04 A1 F2 A1 F5 A1 F5 A1 F5 A1 F5")));
    // The cell data, decoded with 32-dot cells, gives back the preview exactly.
    QCOMPARE(graphics::cellImageToPicture(writes.at(1), 32), shown);

    const QString line = QStringLiteral("[03]:(图片128 x 32) logo1.bmp");
    QCOMPARE(desk.store.readLines(QStringLiteral("DXX.TXT")).value().value(2), line);
    // The send panel shows the same record cut to 35 characters, which leaves this 27-character
    // line whole.
    QCOMPARE(desk.window->sendPanel()->messageText().split(QStringLiteral("\r\n")).value(2), line.left(35));
}

QTEST_MAIN(GraphicsWindowTest)
#include "tst_graphicswindow.moc"
