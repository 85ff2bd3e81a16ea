/*
 * Drives the main window over a FakeSerialPort and a VirtualClock. It checks start-up defaults,
 * the settings files it stores and reads back, the port menu, the service area, the address box
 * and address book, and how closing saves state. init() gives each test a fresh temporary folder,
 * clock, port, recording operator and store, plus a window built by start(); cleanup() destroys
 * the window before the next init replaces the objects it was given. Tests that change stored
 * files call start() again to see what a new window reads. saveFile turns an absent file into
 * "<missing>", so absence can be compared as bytes.
 */
#include "addressbook/addressbook.h"
#include "addressbook/addressing.h"
#include "gui/addressbook/addressbookpanel.h"
#include "gui/mainwindow.h"
#include "gui/monitor/expectedwindow.h"
#include "gui/monitor/linemonitorwindow.h"
#include "gui/secondarywindow.h"
#include "link/seriallink.h"
#include "settings/settingsstore.h"
#include "stationwindow.h"
#include "support/fakeserialport.h"
#include "support/linkfixture.h"
#include "support/recordingoperator.h"
#include "support/testpty.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <memory>

using namespace cdesk;
using namespace cdesk::test;

// The skeleton of the main window on the fake port and the virtual clock.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // These are held by pointer so init() can replace each one per test. The port takes the clock
    // and the store takes the operator, so they are built in that order.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VirtualClock> m_clock;
    std::unique_ptr<FakeSerialPort> m_port;
    std::unique_ptr<RecordingOperator> m_op;
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<MainWindow> m_window;

    // The old window is destroyed before the new one is made, so two windows never exist at once
    // over the same port and store.
    void start() {
        m_window.reset();
        m_window = std::make_unique<StationWindow>(m_port.get(), *m_clock, *m_op, m_store->programFolder());
        m_window->startUp();
    }
    template <typename T> T* child(const char* name) {
        T* widget = m_window->findChild<T*>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    // The "<missing>" marker lets a test tell "never written" apart from any stored content, e.g.
    // end_fs_mode.txt before the window closes.
    QByteArray saveFile(const QString& name) const {
        QFile file(m_store->pathOf(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

private slots:
    void init() {
        clearPortEnvironment();
        m_dir = std::make_unique<QTemporaryDir>();
        m_clock = std::make_unique<VirtualClock>();
        m_port = std::make_unique<FakeSerialPort>(*m_clock);
        m_op = std::make_unique<RecordingOperator>();
        m_store = std::make_unique<SettingsStore>(m_dir->path(), m_op.get());
        start();
    }
    void cleanup() { m_window.reset(); }

    void firstStartUsesDefaults() {
        QCOMPARE(m_window->windowTitle(), QStringLiteral("VTX3140-4视频字幕机信息发布程序RM-V1.54"));
        QCOMPARE(m_window->size(), QSize(640, 513));
        QCOMPARE(saveFile("COM.TXT"), QByteArray("1"));
        QCOMPARE(saveFile("BTL.TXT"), QByteArray("7"));
        QVERIFY(child<QRadioButton>("Option2_0")->isChecked());
        QCOMPARE(child<QLineEdit>("Text1")->text(), QStringLiteral("0"));
        QCOMPARE(child<QTreeWidget>("ListView1")->topLevelItemCount(), 0);
        // With a port named, the label has a blank line between its two rows; with "关闭", as the
        // next test shows, there is a single line break.
        QCOMPARE(child<QLabel>("Label25")->text(),
                 QStringLiteral("  串 口：COM1\r\n\r\n  波特率：115200BPS"));
        QVERIFY(!m_window->secondaryWindow()->isVisible());
        QVERIFY(m_window->loaded());
        // The port is tested once at the very end of startup, and left closed.
        QCOMPARE(m_port->openCount(), 1);
        QVERIFY(!m_port->isOpen());
        QVERIFY(m_port->writes().isEmpty());
    }

    void captionComesFromTheOverrideFile() {
        // Only the first line of the override file becomes the title: "酒店字幕\r\n第二行" gives "酒店字幕".
        // It is written to the program folder, not the save folder.
        m_store->writeWhole("SoFtwareName.TXT", "酒店字幕\r\n第二行", SettingsStore::Folder::Program);
        start();
        QCOMPARE(m_window->windowTitle(), QStringLiteral("酒店字幕"));
    }

    void choosingClosedStoresZeroAndTouchesNoPort() {
        const int opens = m_port->openCount();
        // Action 0 is "关闭". It stores "0" and selects combo index 0 without opening anything, as
        // the unchanged openCount shows.
        m_window->portMenu()->actions().at(0)->trigger();
        QCOMPARE(saveFile("COM.TXT"), QByteArray("0"));
        QCOMPARE(child<QLabel>("Label25")->text(), QStringLiteral("  串 口：关闭\r\n  波特率：115200BPS"));
        QCOMPARE(child<QComboBox>("Combo1")->currentIndex(), 0);
        QCOMPARE(m_port->openCount(), opens);
    }

    void missingPortFallsBackToClosedInTheList() {
        // The next open fails, so choosing action 3 must show "该串口不存在！" and fall back to closed,
        // both in the list and in COM.TXT.
        m_port->failNextOpen(8002);
        m_window->portMenu()->actions().at(3)->trigger();
        QCOMPARE(m_op->messageTexts(), QStringList{QStringLiteral("该串口不存在！")});
        QCOMPARE(child<QComboBox>("Combo1")->currentIndex(), 0);
        QCOMPARE(saveFile("COM.TXT"), QByteArray("0"));
    }

    void serviceAreaClosesOnAPressOutsideAndAfterItsButtons() {
        QFrame* area = m_window->serviceArea();
        auto* toggle = child<QPushButton>("ServiceButton");
        m_window->show();
        const auto open = [&] {
            if (!area->isVisible())
                toggle->click();
            QVERIFY(area->isVisible());
        };
        // A press inside it leaves it open.
        open();
        // (2,2) lies inside the area's own rectangle, so this press must not count as outside.
        QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(area->isVisible());
        // A press anywhere else closes it, and still reaches what it was aimed at.
        QTest::mouseClick(child<QWidget>("ListView1")->findChild<QWidget*>("qt_scrollarea_viewport"),
                          Qt::LeftButton);
        QVERIFY(!area->isVisible());
        QVERIFY(!toggle->isChecked());
        // Each of its buttons closes it once it has run.
        const QList<QPushButton*> buttons = area->findChildren<QPushButton*>();
        QVERIFY(buttons.size() >= 6);
        // With the port closed, the buttons run without writing to the device.
        m_window->portMenu()->actions().at(0)->trigger(); // "关闭": nothing goes out
        for (QPushButton* button : buttons) {
            open();
            button->click();
            QVERIFY2(!area->isVisible(), qPrintable(button->objectName()));
            // Some buttons bring up the line monitor or the expected window. Hiding them keeps
            // every round starting from the main window alone.
            m_window->lineMonitor()->hide();
            if (m_window->expectedWindow())
                m_window->expectedWindow()->hide();
        }
        // The toggle still closes it as before.
        open();
        toggle->click();
        QVERIFY(!area->isVisible());
    }

    void aSendAsksAboutCharactersTheDevicesCannotShow() {
        auto* box = child<QPlainTextEdit>("RichTextBox1_0");
        box->setPlainText(QStringLiteral("emoji \U0001F600 ok ü € \U0001F600"));
        // Each character appears once in the question even though 😀 is typed twice, and ü is left
        // out because the devices can show it.
        const QString question =
            QStringLiteral("以下字符设备无法显示，将显示为？：\U0001F600 €。仍然发送吗？");
        m_port->clearRecord();
        m_op->clear();
        // No answer is loaded, so the operator answers "No". The question is asked and nothing
        // reaches the port.
        child<QPushButton>("Command25_0")->click(); // "No", the default
        QCOMPARE(m_op->questions.size(), 1);
        QCOMPARE(m_op->questions[0].text, question);
        QVERIFY(m_port->writes().isEmpty());
        m_op->clear();
        m_op->answers = {true};
        child<QPushButton>("Command25_0")->click();
        QCOMPARE(m_op->questions.size(), 1);
        QVERIFY(!m_port->writes().isEmpty());
    }

    void portMenuMarksThePortInUse() {
        m_store->writeWhole("ports.txt", "COM2=sim:\r\n");
        // This collects the indexes of every checked action, so each comparison also proves that
        // exactly one entry is marked.
        const auto marked = [&] {
            QList<int> indexes;
            const QList<QAction*> actions = m_window->portMenu()->actions();
            for (int i = 0; i < actions.size(); ++i)
                if (actions[i]->isChecked())
                    indexes.append(i);
            return indexes;
        };
        // Command11_0 shows the port menu and marks the current combo index.
        child<QPushButton>("Command11_0")->click();
        QCOMPARE(marked(), QList<int>{child<QComboBox>("Combo1")->currentIndex()});
        m_window->portMenu()->actions().at(2)->trigger();
        child<QPushButton>("Command11_0")->click();
        QCOMPARE(marked(), QList<int>{2});
        m_window->portMenu()->actions().at(0)->trigger();
        QCOMPARE(marked(), QList<int>{0});
        // The menu was shown by Command11_0, so it is hidden here before the test ends.
        m_window->portMenu()->hide();
    }

    void closingDuringAScanStopsItThenClosesOnce() {
        // Three addresses, all ticked ("111"), give the scan more than one poll, so stopping after
        // the first can be seen.
        m_store->writeLines("data.txt", {"1", "a", "2", "b", "3", "c"}, SettingsStore::Folder::Program);
        m_store->writeWhole("Lv1Checked.TXT", "111");
        start();
        m_window->show();
        m_window->selectSendMode(3);
        int polls = 0;
        bool openDuringPoll = false;
        QByteArray modeDuringPoll;
        m_port->onWrite([&](const QByteArray& bytes, FakeSerialPort&) {
            // Only 6-byte writes whose fourth byte is 0x16 count as polls, and only the first one
            // closes the window. It is closed from inside the write, during the scan.
            if (bytes.size() != 6 || static_cast<quint8>(bytes[3]) != 0x16 || ++polls != 1)
                return;
            m_window->close();
            openDuringPoll = m_window->isVisible();
            modeDuringPoll = saveFile("end_fs_mode.txt");
        });
        m_window->bookPanel()->scanButton()->click();

        QCOMPARE(polls, 1); // stopped after the address being polled
        QVERIFY(openDuringPoll);
        // The close is held off while the poll runs. The window is still visible, and the send
        // mode is stored only when the scan has stopped.
        QCOMPARE(modeDuringPoll, QByteArray("<missing>")); // no shutdown while polling
        QVERIFY(!m_window->isVisible());
        QCOMPARE(saveFile("end_fs_mode.txt"), QByteArray("3"));
        QVERIFY(!m_window->secondaryWindow()->isVisible()); // no report afterwards
        QVERIFY(!m_port->isOpen());
        // Settings are saved once: a later shutdown stores nothing.
        m_store->writeWhole("end_fs_mode.txt", "5");
        m_window->shutDown();
        QCOMPARE(saveFile("end_fs_mode.txt"), QByteArray("5"));
    }

    void portEntriesShowWhereTheyLead() {
        test::TestPty pty;
        QVERIFY(pty.valid());
        m_store->writeWhole("ports.txt", "COM2=sim:\r\nCOM4=" + pty.slave() + "\r\n");
        const int opened = m_port->openCount();
        // The menu's tooltips are filled without opening any port; the openCount is compared
        // below.
        child<QPushButton>("Command11_0")->click();
        QCOMPARE(m_window->portMenu()->actions().at(2)->toolTip(), QStringLiteral("sim:（虚拟线路）"));
        // A device file: where it leads, then what the system tells about it (opened for none of it).
        QCOMPARE(m_window->portMenu()->actions().at(3)->toolTip().section(u'\n', 0, 0),
                 QStringLiteral("/dev/ttyS2"));
        QCOMPARE(m_window->portMenu()->actions().at(4)->toolTip(),
                 pty.slave() + QStringLiteral("\n说明：伪终端\n本用户可以读写这个串口"));
        QCOMPARE(m_port->openCount(), opened);
        m_window->portMenu()->actions().at(2)->trigger();
        QCOMPARE(m_port->lastTarget(), QStringLiteral("sim:"));
        // Frame9's title names the virtual line only while "sim:" is in use, and is empty again
        // after "关闭".
        QCOMPARE(child<QGroupBox>("Frame9")->title(), QStringLiteral("虚拟线路"));
        m_window->portMenu()->actions().at(0)->trigger();
        QCOMPARE(child<QGroupBox>("Frame9")->title(), QString());
    }

    void addressBoxCorrectsBadInput() {
        auto* box = child<QLineEdit>("Text1");
        // Each bad value resets the box to "0" and shows its own message, in input order. Over 255
        // gives "不能大于255"; a non-number gives "0-255的十进制数".
        box->setText("300");
        QCOMPARE(box->text(), QStringLiteral("0"));
        box->setText("abc");
        QCOMPARE(box->text(), QStringLiteral("0"));
        QCOMPARE(m_op->messageTexts(), (QStringList{QStringLiteral("地址码不能大于255"),
                                                    QStringLiteral("地址码必须为0-255的十进制数")}));
        box->setText("17");
        QCOMPARE(m_window->addressing().addressBox(), QStringLiteral("17"));
    }

    void addressingOptionIsStoredAndRestored() {
        child<QRadioButton>("Option2_2")->click();
        QCOMPARE(saveFile("Gb_Dl_Dz.TXT"), QByteArray("2"));
        // After a restart the stored option is applied, and the address box still holds its
        // default "0".
        start();
        QVERIFY(child<QRadioButton>("Option2_2")->isChecked());
        QCOMPARE(child<QLineEdit>("Text1")->text(), QStringLiteral("0"));
    }

    void addressBookEditsAndTicksSurviveARestart() {
        auto* address = child<QLineEdit>("Text8_0");
        auto* description = child<QLineEdit>("Text8_1");
        auto* list = child<QTreeWidget>("ListView1");
        for (const char* a : {"5", "30", "254"}) {
            address->setText(a);
            description->setText(QStringLiteral("客房") + a);
            child<QPushButton>("Command19")->click();
        }
        QCOMPARE(list->topLevelItemCount(), 3);
        QCOMPARE(child<QGroupBox>("Frame13")->title(), QStringLiteral("设备地址队列 -- 共有3条记录"));

        // Click the middle row: its values come into the boxes; then modify it.
        list->setCurrentItem(list->topLevelItem(1));
        // setCurrentItem does not emit itemClicked, which is emitted on a mouse click, so the
        // signal is emitted by hand to load the row into the boxes.
        emit list->itemClicked(list->topLevelItem(1), 0);
        QCOMPARE(address->text(), QStringLiteral("30"));
        address->setText("31");
        child<QPushButton>("Command22")->click();
        QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("31"));

        list->topLevelItem(0)->setCheckState(0, Qt::Checked);
        list->topLevelItem(2)->setCheckState(0, Qt::Checked);
        // Lv1Checked.TXT holds one character per row: "101" means the first and third rows are
        // ticked. Deleting the middle row leaves "11".
        QCOMPARE(saveFile("Lv1Checked.TXT"), QByteArray("101"));

        // Right button over the list deletes the selected row after "Yes".
        m_op->answers = {true};
        // The right press lands on the selected middle row, and the pre-loaded "Yes" confirms the
        // delete.
        QTest::mouseClick(list->viewport(), Qt::RightButton, {},
                          list->visualItemRect(list->topLevelItem(1)).center());
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(saveFile("Lv1Checked.TXT"), QByteArray("11"));

        start();
        list = child<QTreeWidget>("ListView1");
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("5"));
        QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("254"));
        QCOMPARE(list->topLevelItem(0)->checkState(0), Qt::Checked);
        QCOMPARE(list->topLevelItem(1)->checkState(0), Qt::Checked);
        // After a restart the title reads "共有2条设备地址记录", which is worded differently from the
        // "共有3条记录" shown after adding rows.
        QCOMPARE(child<QGroupBox>("Frame13")->title(), QStringLiteral("设备地址队列 -- 共有2条设备地址记录"));
    }

    // Each stored list index is used only when it names an entry; otherwise the default stays
    // and the operator's file is left as it is.
    void storedIndexesAreTakenOnlyInRange_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("index");
        // The rows mark the edges: addressing 2 is taken and 3 or -1 keep 0; send mode 6 is taken
        // and 7 keeps 0; port 12 is taken and 13 keeps the default 1; speed 8 keeps 7.
        QTest::newRow("addressing 2") << "Gb_Dl_Dz.TXT" << QByteArray("2") << 2;
        QTest::newRow("addressing 3") << "Gb_Dl_Dz.TXT" << QByteArray("3") << 0;
        QTest::newRow("addressing -1") << "Gb_Dl_Dz.TXT" << QByteArray("-1") << 0;
        QTest::newRow("send mode 6") << "end_fs_mode.txt" << QByteArray("6") << 6;
        QTest::newRow("send mode 7") << "end_fs_mode.txt" << QByteArray("7") << 0;
        QTest::newRow("port 12") << "COM.TXT" << QByteArray("12") << 12;
        QTest::newRow("port 13") << "COM.TXT" << QByteArray("13") << 1;
        QTest::newRow("speed 0") << "BTL.TXT" << QByteArray("0") << 0;
        QTest::newRow("speed 8") << "BTL.TXT" << QByteArray("8") << 7;
        QTest::newRow("model 0") << "xinghao.txt" << QByteArray("0") << 0;
        QTest::newRow("model 2") << "xinghao.txt" << QByteArray("2") << 2;
    }
    void storedIndexesAreTakenOnlyInRange() {
        QFETCH(QString, file);
        QFETCH(QByteArray, stored);
        QFETCH(int, index);
        m_store->writeBytes(file, stored);
        start();
        // Each file maps to a reader for the control it sets, so one test body can check every
        // row.
        const QHash<QString, std::function<int()>> applied{
            {"Gb_Dl_Dz.TXT",
             [&] {
                 for (int i = 0; i < 3; ++i)
                     if (child<QRadioButton>(qPrintable(QStringLiteral("Option2_%1").arg(i)))->isChecked())
                         return i;
                 return -1;
             }},
            {"end_fs_mode.txt", [&] { return m_window->sendModeList()->currentIndex(); }},
            {"COM.TXT", [&] { return child<QComboBox>("Combo1")->currentIndex(); }},
            {"BTL.TXT", [&] { return child<QComboBox>("Combo2")->currentIndex(); }},
            {"xinghao.txt", [&] { return m_window->productModel(); }},
        };
        QCOMPARE(applied.value(file)(), index);
        // The stored bytes are compared unchanged, so a rejected value is not overwritten with the
        // default.
        QCOMPARE(saveFile(file), stored);
        // Only a model applied from the file disables the address description; "KR-A" enables it.
        if (file == QLatin1String("xinghao.txt"))
            QCOMPARE(child<QLabel>("Label10")->isEnabled(), stored != "2");
    }

    void serviceControlsOpenInTheirArea() {
        QFrame* area = m_window->serviceArea();
        auto* button = child<QPushButton>("ServiceButton");
        QVERIFY(!area->isVisible());
        for (const char* name : {"Command9", "Combo28"})
            QVERIFY(area->isAncestorOf(child<QWidget>(name)));
        QVERIFY(m_window->fontLibrarySlot());
        button->click();
        QVERIFY(area->isVisible());
        QVERIFY(child<QPushButton>("Command9")->isVisible());
        // The area, once open, lies wholly within the window's rectangle.
        QVERIFY(m_window->rect().contains(area->geometry()));
        button->click();
        QVERIFY(!area->isVisible());
        // Every control of the two top rows lies inside the window.
        for (const char* name : {"Command11_0", "Command11_1", "Command11_2", "Command11_3", "Command8",
                                 "Command5", "Command43", "Command26", "Command15", "ServiceButton"}) {
            auto* widget = child<QPushButton>(name);
            QVERIFY2(widget->isVisible(), name);
            // Each button's rectangle is mapped into window coordinates, so nested frames cannot
            // hide a control that sticks out of the window.
            QVERIFY2(
                m_window->rect().contains(QRect(widget->mapTo(m_window.get(), QPoint()), widget->size())),
                name);
        }
    }

    void closingStoresTheModeOnce() {
        m_window->selectSendMode(3);
        // Choosing a mode writes nothing; only closing stores it.
        QCOMPARE(saveFile("end_fs_mode.txt"), QByteArray("<missing>"));
        m_window->close();
        QCOMPARE(saveFile("end_fs_mode.txt"), QByteArray("3"));
        QVERIFY(!m_window->secondaryWindow()->isVisible());
        // A second close (logout, then the window's own close) stores nothing new.
        m_store->writeWhole("end_fs_mode.txt", "5");
        m_window->shutDown();
        QCOMPARE(saveFile("end_fs_mode.txt"), QByteArray("5"));
    }

    void twipsPerPixelFollowsTheScreen() {
        const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchX();
        // A twip is 1/1440 inch, so at 96 dpi this is qRound(1440 / 96) = 15 twips per pixel.
        QCOMPARE(m_window->twipsPerPixel(), qRound(1440 / dpi));
    }

    void bookBoxValidationResets() {
        auto* address = child<QLineEdit>("Text8_0");
        // The book's address box gives the "0-254" message for a non-number but "不能大于255" for 256,
        // and resets to "0" both times.
        address->setText("x");
        QCOMPARE(address->text(), QStringLiteral("0"));
        address->setText("256");
        QCOMPARE(address->text(), QStringLiteral("0"));
        QCOMPARE(m_op->messageTexts(), (QStringList{QStringLiteral("地址码必须为0-254的十进制数"),
                                                    QStringLiteral("地址码不能大于255")}));
    }
};

// QTEST_MAIN runs init() before and cleanup() after each private slot. The moc include is needed
// because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
