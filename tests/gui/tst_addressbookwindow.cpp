// The address book frame of the real main window: which row "修改" and the right button act on,
// the boxes' corrections, and what the window says about the stored ticks at start.
#include "addressbook/addressbook.h"
#include "addressbook/groupbook.h"
#include "gui/addressbook/groupchoice.h"
#include "gui/mainwindow.h"
#include "settings/codepage.h"
#include "settings/settingsstore.h"
#include "stationwindow.h"
#include "support/recordingoperator.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QtTest>

#include "deskfixture.h"

using namespace cdesk;

namespace {

// Each lookup goes by object name through find, which stops the whole test program if the widget
// is missing.
struct Desk : test::DeskFixture {
    QTreeWidget* list() const { return find<QTreeWidget>(QStringLiteral("ListView1")); }
    QLineEdit* addressBox() const { return find<QLineEdit>(QStringLiteral("Text8_0")); }
    QLineEdit* descriptionBox() const { return find<QLineEdit>(QStringLiteral("Text8_1")); }

    // Each row gets the description "客房" plus its address, which the tests below compare against;
    // Command19 is the add button.
    void addRows(const QStringList& addresses) const {
        for (const QString& address : addresses) {
            addressBox()->setText(address);
            descriptionBox()->setText(QStringLiteral("客房") + address);
            click(QStringLiteral("Command19"));
        }
    }
    // visualItemRect is in viewport coordinates, so the clicks below go to the viewport, not the
    // tree itself.
    QPoint rowCentre(int row) const { return list()->visualItemRect(list()->topLevelItem(row)).center(); }
    void leftClickRow(int row) const {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rowCentre(row));
    }
    void rightClickRow(int row) const {
        QTest::mouseClick(list()->viewport(), Qt::RightButton, {}, rowCentre(row));
    }
    QStringList column(int c) const {
        QStringList texts;
        for (int i = 0; i < list()->topLevelItemCount(); ++i)
            texts.append(list()->topLevelItem(i)->text(c));
        return texts;
    }
    // -1 while no row is current.
    int currentRow() const { return list()->indexOfTopLevelItem(list()->currentItem()); }
};

} // namespace

class AddressBookWindowTest : public QObject {
    Q_OBJECT
private slots:
    void modifyChangesTheRowTheArrowKeysHighlight();
    void rightButtonDeletesTheRowUnderThePointer();
    void addWithARowSelectedRefusesItsOwnAddress();
    void lineBreaksInTheDescriptionBoxBecomeSpaces();
    void surplusTicksAreDroppedWithOneWarningAtStart();
    void damagedRowsShowMarkedAndCannotBeTicked();
    void listShowsFiveRowsAndTheWholeDescription();
    void aGroupTicksExactlyItsRows();
};

// The row clicked is 0, but Command22 must change row 1, where the Down key moved the highlight,
// leaving rows 0 and 2 as they were.
void AddressBookWindowTest::modifyChangesTheRowTheArrowKeysHighlight() {
    Desk desk;
    desk.start();
    desk.addRows({"5", "30", "254"});
    desk.leftClickRow(0);
    QCOMPARE(desk.addressBox()->text(), QStringLiteral("5"));

    QTest::keyClick(desk.list(), Qt::Key_Down);
    QCOMPARE(desk.currentRow(), 1);
    QVERIFY(desk.list()->topLevelItem(1)->isSelected());
    desk.addressBox()->setText(QStringLiteral("31"));
    desk.descriptionBox()->setText(QStringLiteral("新说明"));
    desk.click(QStringLiteral("Command22"));

    QCOMPARE(desk.column(0), (QStringList{"5", "31", "254"}));
    QCOMPARE(desk.column(1), (QStringList{"客房5", "新说明", "客房254"}));
    QVERIFY(desk.op.messages.isEmpty());
}

void AddressBookWindowTest::rightButtonDeletesTheRowUnderThePointer() {
    Desk desk;
    desk.start();
    desk.addRows({"5", "30", "254"});
    desk.leftClickRow(0);

    // "No": nothing goes, but the row under the pointer is now the highlighted one.
    desk.op.answers = {false};
    // Right-clicking row 2 asks about address 254 and moves the highlight there even though the
    // answer is No.
    desk.rightClickRow(2);
    QCOMPARE(desk.op.questions.size(), 1);
    QCOMPARE(desk.op.questions[0].text, QStringLiteral("真的要删除地址为 254 的记录吗？"));
    QCOMPARE(desk.currentRow(), 2);
    QVERIFY(desk.list()->topLevelItem(2)->isSelected());
    QCOMPARE(desk.list()->topLevelItemCount(), 3);

    // After the arrow keys moved the highlight, a right click still names the row it hits.
    QTest::keyClick(desk.list(), Qt::Key_Up);
    desk.op.answers = {true};
    desk.rightClickRow(0);
    QCOMPARE(desk.op.questions.size(), 2);
    QCOMPARE(desk.op.questions[1].text, QStringLiteral("真的要删除地址为 5 的记录吗？"));
    QCOMPARE(desk.column(0), (QStringList{"30", "254"}));
    // One character per remaining row: two rows, neither ticked, gives "00".
    QCOMPARE(desk.readFile(QStringLiteral("Lv1Checked.TXT")), std::optional<QByteArray>("00"));
}

void AddressBookWindowTest::addWithARowSelectedRefusesItsOwnAddress() {
    Desk desk;
    desk.start();
    desk.addRows({"5", "30", "254"});
    desk.leftClickRow(1);
    QCOMPARE(desk.addressBox()->text(), QStringLiteral("30"));
    // The address box still holds 30, the selected row's own address, so adding is refused and the
    // selection stays on row 1.
    desk.click(QStringLiteral("Command19"));
    QCOMPARE(desk.op.messageTexts(), QStringList{QStringLiteral("地址码已存在，不能重复！")});
    QCOMPARE(desk.column(0), (QStringList{"5", "30", "254"}));
    QCOMPARE(desk.currentRow(), 1);
}

void AddressBookWindowTest::lineBreaksInTheDescriptionBoxBecomeSpaces() {
    Desk desk;
    desk.start();
    desk.addressBox()->setText(QStringLiteral("5"));
    // A line edit keeps a pasted newline until the add step replaces it.
    desk.descriptionBox()->setText(QStringLiteral("一楼\n东侧"));
    QVERIFY(desk.descriptionBox()->text().contains(u'\n'));
    desk.click(QStringLiteral("Command19"));
    QCOMPARE(desk.descriptionBox()->text(), QStringLiteral("一楼 东侧"));

    desk.leftClickRow(0);
    desk.descriptionBox()->setText(QStringLiteral("二楼\r\n西侧"));
    desk.click(QStringLiteral("Command22"));
    QCOMPARE(desk.column(1), QStringList{QStringLiteral("二楼 西侧")});
    QFile book(desk.store.pathOf(QStringLiteral("data.txt"), SettingsStore::Folder::Program));
    QVERIFY(book.open(QIODevice::ReadOnly));
    // The book stores an address line then a description line, each ending in CRLF, the
    // description in code page 936.
    QCOMPARE(book.readAll(), QByteArray("5\r\n") + toCodePage936(QStringLiteral("二楼 西侧")) + "\r\n");
}

void AddressBookWindowTest::surplusTicksAreDroppedWithOneWarningAtStart() {
    Desk desk;
    // Four lines make two rows of address and description, while the tick file has three marks:
    // too many for the rows.
    desk.store.writeLines(QStringLiteral("data.txt"), {"5", "a", "30", "b"}, SettingsStore::Folder::Program);
    desk.saveFile(QStringLiteral("Lv1Checked.TXT"), "111");
    // Startup by hand: the fixture's start() forgets what startup said.
    desk.window = std::make_unique<test::StationWindow>(&desk.port, desk.clock, desk.op, desk.dir.path());
    desk.window->startUp();

    QCOMPARE(desk.list()->topLevelItemCount(), 2);
    QCOMPARE(desk.list()->topLevelItem(0)->checkState(0), Qt::Unchecked);
    QCOMPARE(desk.list()->topLevelItem(1)->checkState(0), Qt::Unchecked);
    int warnings = 0;
    for (const auto& message : desk.op.messages) {
        if (message.text.contains(QStringLiteral("Lv1Checked.TXT"))) {
            ++warnings;
            QCOMPARE(message.title, QStringLiteral("警告！"));
        }
    }
    QCOMPARE(warnings, 1);
}

void AddressBookWindowTest::damagedRowsShowMarkedAndCannotBeTicked() {
    Desk desk;
    // Read in pairs these give four rows: ("5","a"), the two unreadable lines, ("abc","b") and
    // ("7","c").
    const QByteArray damaged = "5\r\na\r\n\x01\xFF\r\n\x80\r\nabc\r\nb\r\n7\r\nc\r\n";
    desk.store.writeBytes(QStringLiteral("data.txt"), damaged, SettingsStore::Folder::Program);
    desk.saveFile(QStringLiteral("Lv1Checked.TXT"), "1111");
    desk.window = std::make_unique<test::StationWindow>(&desk.port, desk.clock, desk.op, desk.dir.path());
    desk.window->startUp();

    // The rows of the one loader, as the command line lists them.
    QTreeWidget* list = desk.list();
    // The window shows exactly the rows its book loaded, damaged ones included.
    QCOMPARE(list->topLevelItemCount(), desk.window->book().rows().size());
    QCOMPARE(desk.column(0).at(2), QStringLiteral("abc"));
    const QList<bool> usable{true, false, false, true};
    for (int i = 0; i < usable.size(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        // Rows 1 and 2 get neither a check box nor a check state, but do get a tooltip; rows 0 and
        // 3 the reverse.
        QCOMPARE(bool(item->flags() & Qt::ItemIsUserCheckable), usable[i]);
        QCOMPARE(item->data(0, Qt::CheckStateRole).isValid(), usable[i]);
        QCOMPARE(item->toolTip(0).isEmpty(), usable[i]);
    }
    QCOMPARE(list->topLevelItem(3)->checkState(0), Qt::Checked);
    int warnings = 0;
    for (const auto& message : desk.op.messages)
        warnings += message.text.count(QStringLiteral("第3行“abc”"));
    QCOMPARE(warnings, 1);
    // The ticks of the two unusable rows are dropped on save: "1111" becomes "1001".
    QCOMPARE(desk.readFile(QStringLiteral("Lv1Checked.TXT")), QByteArray("1001"));
}

void AddressBookWindowTest::listShowsFiveRowsAndTheWholeDescription() {
    Desk desk;
    desk.start();
    desk.window->show();
    QLineEdit* description = desk.descriptionBox();
    // The pre-filled example fits its box: no character is cut at the edge.
    const int frame =
        2 * description->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, description);
    // For example, a 200 px contents rect with a 1 px frame leaves 200 − 2 − 4 = 194 px for the
    // text.
    const int room = description->contentsRect().width() - frame - 4; // 2 px of margin each side
    QVERIFY2(description->fontMetrics().horizontalAdvance(description->text()) <= room,
             qPrintable(QStringLiteral("%1 > %2")
                            .arg(description->fontMetrics().horizontalAdvance(description->text()))
                            .arg(room)));
    desk.addRows({"1", "2", "3", "4", "5", "6"});
    QTreeWidget* list = desk.list();
    const int rowHeight = list->visualItemRect(list->topLevelItem(0)).height();
    QVERIFY(rowHeight > 0);
    // Six rows are added so the list has more than five to show; its viewport must be tall enough
    // for five of them.
    QVERIFY2(list->viewport()->height() >= 5 * rowHeight,
             qPrintable(QStringLiteral("%1 < 5 × %2").arg(list->viewport()->height()).arg(rowHeight)));
}

void AddressBookWindowTest::aGroupTicksExactlyItsRows() {
    Desk desk;
    desk.start();
    desk.addRows({"3", "5", "7", "9"});
    // Row 0 (address 3) is ticked by hand so the group choice must also untick rows outside the
    // group.
    desk.list()->topLevelItem(0)->setCheckState(0, Qt::Checked);
    // A second GroupBook on the same folder writes the groups the window's choice box reads on
    // reload.
    GroupBook groups(desk.dir.path());
    QString error;
    QVERIFY2(groups.set(QStringLiteral("七楼"), {9, 5, 200}, &error), qPrintable(error));
    QVERIFY2(groups.set(QStringLiteral("lobby"), {7}, &error), qPrintable(error));

    // The list is read when it opens, so groups made while the window was open are offered.
    auto* choice = desk.find<GroupChoice>(QStringLiteral("groupChoice"));
    choice->reload();
    // Two groups plus the entry at index 0.
    QCOMPARE(choice->count(), 3);
    QCOMPARE(choice->itemText(1), QStringLiteral("七楼"));

    desk.op.messages.clear();
    // Addresses 9 and 5 tick rows 3 and 1, address 3 is unticked, and 200, not in the book, is
    // named in the single message.
    choice->choose(QStringLiteral("七楼"));
    QList<bool> ticked;
    for (int i = 0; i < desk.list()->topLevelItemCount(); ++i)
        ticked.append(desk.list()->topLevelItem(i)->checkState(0) == Qt::Checked);
    QCOMPARE(ticked, (QList<bool>{false, true, false, true}));
    QCOMPARE(desk.readFile(QStringLiteral("Lv1Checked.TXT")), QByteArray("0101"));
    QCOMPARE(desk.op.messages.size(), 1);
    QCOMPARE(desk.op.messages.at(0).text, QStringLiteral("分组“七楼”的这些地址不在地址本里，没有勾选：200"));
    // After a choice the box returns to its first entry, so the same group can be chosen again.
    QCOMPARE(choice->currentIndex(), 0);

    desk.op.messages.clear();
    QVERIFY(groups.remove(QStringLiteral("lobby"), &error));
    // The box still offers "lobby", but it is gone from the stored groups: only a message, and the
    // tick file stays "0101".
    choice->choose(QStringLiteral("lobby"));
    QCOMPARE(desk.op.messages.size(), 1);
    QCOMPARE(desk.op.messages.at(0).text, QStringLiteral("没有这个分组：lobby"));
    QCOMPARE(desk.readFile(QStringLiteral("Lv1Checked.TXT")), QByteArray("0101"));
}

QTEST_MAIN(AddressBookWindowTest)
#include "tst_addressbookwindow.moc"
