/*
 * Exercises the address book of device addresses against a fixture that holds a settings store, an
 * operator that records messages and answers, and an addressing object that builds send targets.
 * Each test works on one `book` and then reads its two files: "data.txt" holds one address line
 * and one description line per row, and "Lv1Checked.TXT" holds one tick character per row, matched
 * by position. The tests cover the checks `add` and `modify` make on what is typed, and how both
 * change the strings passed to them. They also cover how `load` joins the two files and treats
 * damaged rows, and how ticked rows become the queue that `addressing.selectTarget` sends to.
 */
#include "settings/codepage.h"
#include "support/linkfixture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace cdesk;
using namespace cdesk::test;

namespace {

struct BookTest : ::testing::Test, LinkFixture {
    // Passes temporaries to `book.add`, so any cutting `add` does to its arguments is not seen by
    // the caller; tests that check that cutting call `book.add` directly.
    bool add(QString address, QString description = "大厅") { return book.add(address, description); }
    QByteArray dataFile() const {
        QFile file(QDir(dir.path()).filePath("data.txt"));
        // "<missing>" can't be mistaken for real book contents, so tests can check that nothing
        // was written.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    QStringList addresses() const {
        QStringList out;
        for (const auto& row : book.rows())
            out.append(row.address);
        return out;
    }
};

} // namespace

// Two adds make two rows in the order added, and each add writes the whole book as CRLF-ended
// address and description lines.
TEST_F(BookTest, AddAppendsAnUncheckedRowAndStoresTheBook) {
    ASSERT_TRUE(add("7", "A"));
    ASSERT_TRUE(add("12", "B"));
    EXPECT_EQ(addresses(), (QStringList{"7", "12"}));
    EXPECT_FALSE(book.rows()[1].checked);
    EXPECT_EQ(dataFile(), QByteArray("7\r\nA\r\n12\r\nB\r\n"));
    EXPECT_EQ(book.caption(), "设备地址队列 -- 共有2条记录");
    // `add` leaves the tick file unwritten, so a new row stays unticked after a restart.
    EXPECT_FALSE(saveFile("Lv1Checked.TXT")) << "new rows are not ticked on disk";
}

// Each bad address is refused with exactly one error message; the upper bound here is 254, and
// leading zeros, signs, decimals and the empty string count as "not a number".
TEST_F(BookTest, AddRefusesBadAddresses) {
    const struct {
        const char* typed;
        const char* message;
    } cases[] = {
        {"255", "地址码不能大于254"}, {"x", "地址码必须是数字"},   {"1.5", "地址码必须是数字"},
        {"+3", "地址码必须是数字"},   {"007", "地址码必须是数字"}, {"", "地址码必须是数字"},
    };
    for (const auto& c : cases) {
        // Clears the recorded messages so each case counts only its own.
        op.clear();
        EXPECT_FALSE(add(c.typed)) << c.typed;
        ASSERT_EQ(op.messages.size(), 1) << c.typed;
        EXPECT_EQ(op.messages[0].text, c.message);
        EXPECT_EQ(op.messages[0].title, "错误");
    }
    EXPECT_TRUE(book.rows().isEmpty());
    EXPECT_EQ(dataFile(), QByteArray("<missing>"));
}

// `add` cuts the address it is given to three characters before checking it, and the caller's
// string keeps the cut value. For example, "0012" becomes "001" and is refused for its leading
// zero, and "1234" becomes "123" and is accepted.
TEST_F(BookTest, LongAddressIsCutToThreeCharactersFirst) {
    QString address = "0012";
    QString description = "d";
    EXPECT_FALSE(book.add(address, description));
    EXPECT_EQ(address, "001");

    address = "1234";
    EXPECT_TRUE(book.add(address, description));
    EXPECT_EQ(addresses(), QStringList{"123"});
}

// The two calls cut descriptions differently. `add` keeps up to 33 characters but cuts a longer
// text to 30, while `modify` keeps up to 60 and cuts a longer text to 60. In both cases the
// caller's string is changed too.
TEST_F(BookTest, DescriptionsAreCutAsTheyAreAddedAndModified) {
    QString address = "1";
    QString d33(33, u'字');
    ASSERT_TRUE(book.add(address, d33));
    EXPECT_EQ(book.rows()[0].description.size(), 33);

    address = "2";
    QString d34(34, u'字');
    ASSERT_TRUE(book.add(address, d34));
    EXPECT_EQ(d34.size(), 30);
    EXPECT_EQ(book.rows()[1].description.size(), 30);

    book.selectRow(1);
    QString d60(60, u'x');
    ASSERT_TRUE(book.modify(address, d60));
    EXPECT_EQ(book.rows()[1].description.size(), 60);
    QString d61(61, u'x');
    ASSERT_TRUE(book.modify(address, d61));
    EXPECT_EQ(book.rows()[1].description.size(), 60);
    // After a modify the caption reads differently from after an add, which has the "设备地址队列 -- "
    // prefix.
    EXPECT_EQ(book.caption(), "共有2条记录");
}

// A refused duplicate moves the selection from row 0 to the row that already has the address, row
// 1.
TEST_F(BookTest, DuplicatesAreRefusedAndTheExistingRowSelected) {
    add("5");
    add("7");
    add("9");
    book.selectRow(0);
    EXPECT_FALSE(add("7"));
    EXPECT_EQ(op.messageTexts(), QStringList{"地址码已存在，不能重复！"});
    EXPECT_EQ(book.selectedRow(), 1);
}

// `modify` may keep the selected row's own address, but refuses an address that another row holds.
// The refusal moves the selection to that row and leaves all addresses as they were.
TEST_F(BookTest, ModifyChecksDuplicatesAgainstOtherRowsOnly) {
    add("7");
    add("9");
    book.selectRow(0);
    QString address = "7";
    QString description = "新说明";
    EXPECT_TRUE(book.modify(address, description));
    EXPECT_EQ(book.rows()[0].description, "新说明");

    address = "9";
    EXPECT_FALSE(book.modify(address, description));
    EXPECT_EQ(book.selectedRow(), 1);
    EXPECT_EQ(addresses(), (QStringList{"7", "9"}));
}

TEST_F(BookTest, ModifyWithoutSelectionChangesNothing) {
    add("7");
    // -1 clears the selection, and `modify` without one refuses.
    book.selectRow(-1);
    QString address = "8";
    QString description = "x";
    EXPECT_FALSE(book.modify(address, description));
    EXPECT_EQ(addresses(), QStringList{"7"});
}

// `deleteSelected` asks a question naming the address, and deletes only on a yes.
TEST_F(BookTest, DeleteAsksAndRewritesTheTicks) {
    addRow("1", true);
    addRow("2", false);
    addRow("3", true);
    book.selectRow(1);

    op.answers = {false};
    EXPECT_FALSE(book.deleteSelected());
    ASSERT_EQ(op.questions.size(), 1);
    EXPECT_EQ(op.questions[0].text, "真的要删除地址为 2 的记录吗？");
    EXPECT_EQ(op.questions[0].icon, Operator::Icon::Question);
    EXPECT_EQ(book.rows().size(), 3);

    op.answers = {true};
    EXPECT_TRUE(book.deleteSelected());
    EXPECT_EQ(addresses(), (QStringList{"1", "3"}));
    // The tick file is rewritten for the remaining rows: rows 1 and 3 stay ticked, giving "11".
    EXPECT_EQ(saveFile("Lv1Checked.TXT"), QByteArray("11"));
    EXPECT_EQ(book.caption(), "设备地址队列 -- 共有2条记录");

    // A second book on the same store shows that the delete reached disk, not just the rows in
    // memory.
    AddressBook reloaded(store, op);
    reloaded.load();
    ASSERT_EQ(reloaded.rows().size(), 2);
    EXPECT_TRUE(reloaded.rows()[0].checked);
    EXPECT_TRUE(reloaded.rows()[1].checked);
}

// A row that has just been added is not selected, so the delete asks nothing and returns false.
TEST_F(BookTest, DeleteWithoutSelectionDoesNothing) {
    add("1");
    op.answers = {true};
    EXPECT_FALSE(book.deleteSelected());
    EXPECT_TRUE(op.questions.isEmpty());
}

// The tick line "10" ticks row 0 only; row 2 has no character in it and loads unticked.
TEST_F(BookTest, LoadTakesTicksByPosition) {
    store.writeLines("data.txt", {"5", "a", "30", "b", "254", "c"}, SettingsStore::Folder::Program);
    store.writeWhole("Lv1Checked.TXT", "10");
    book.load();
    EXPECT_EQ(addresses(), (QStringList{"5", "30", "254"}));
    EXPECT_TRUE(book.rows()[0].checked);
    EXPECT_FALSE(book.rows()[1].checked);
    EXPECT_FALSE(book.rows()[2].checked);
    // A caption built by `load` has its own wording, "条设备地址记录".
    EXPECT_EQ(book.caption(), "设备地址队列 -- 共有3条设备地址记录");
}

// An odd number of lines gives the last address an empty description, and with no tick file every
// row is unticked.
TEST_F(BookTest, LoadToleratesAMissingLastDescriptionAndMissingTicks) {
    store.writeWhole("data.txt", "5\r\na\r\n9", SettingsStore::Folder::Program);
    book.load();
    ASSERT_EQ(book.rows().size(), 2);
    EXPECT_EQ(book.rows()[1].address, "9");
    EXPECT_EQ(book.rows()[1].description, "");
    EXPECT_FALSE(book.rows()[0].checked);
}

// With no "data.txt" the tick file is ignored and the caption keeps its initial value.
TEST_F(BookTest, LoadWithoutBookLeavesEverythingAlone) {
    store.writeWhole("Lv1Checked.TXT", "1");
    book.load();
    EXPECT_TRUE(book.rows().isEmpty());
    EXPECT_EQ(book.caption(), AddressBook::kInitialCaption);
}

// `validateBox` checks the box while typing and allows up to 255, one more than `add`. A
// non-number or a value over 255 is replaced by "0" with one message, and an empty box stays empty
// without a message.
TEST_F(BookTest, LiveValidation) {
    EXPECT_EQ(AddressBook::validateBox("x", op), "0");
    EXPECT_EQ(AddressBook::validateBox("256", op), "0");
    EXPECT_EQ(AddressBook::validateBox("255", op), "255");
    EXPECT_EQ(AddressBook::validateBox("", op), "");
    EXPECT_EQ(op.messageTexts(), (QStringList{"地址码必须为0-254的十进制数", "地址码不能大于255"}));
}

// Only ticked rows join the queue, in list order, so 9 and 2 become bytes 09 02. `chooseMode` also
// stores the mode's number, 2 for Queue, in "Gb_Dl_Dz.TXT".
TEST_F(BookTest, QueueComesFromTickedRowsInListOrder) {
    addRow("9", true);
    addRow("4", false);
    addRow("2", true);
    addressing.chooseMode(AddressingMode::Queue);
    EXPECT_EQ(saveFile("Gb_Dl_Dz.TXT"), QByteArray("2"));
    const auto target = addressing.selectTarget(op);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->queue, hex("09 02"));
}

// Unlike `modify`, `add` treats the selected row's own address as a duplicate, and the selection
// does not move.
TEST_F(BookTest, AddRefusesTheSelectedRowsOwnAddress) {
    add("5");
    add("7");
    add("9");
    for (int selected = 0; selected < 3; ++selected) {
        op.clear();
        book.selectRow(selected);
        const QString own = book.rows()[selected].address;
        EXPECT_FALSE(add(own)) << own.toStdString();
        EXPECT_EQ(op.messageTexts(), QStringList{"地址码已存在，不能重复！"});
        EXPECT_EQ(book.selectedRow(), selected);
    }
    EXPECT_EQ(addresses(), (QStringList{"5", "7", "9"}));
}

// Each "\n", each lone "\r" and each "\r\n" pair becomes one space. The caller's string is changed
// too, so the box shows what was stored.
TEST_F(BookTest, LineBreaksInADescriptionBecomeSpaces) {
    const struct {
        QString typed;
        QString stored;
    } cases[] = {
        {"一楼\n东侧", "一楼 东侧"},
        {"一楼\r\n东侧", "一楼 东侧"},
        {"一楼\r东侧\n", "一楼 东侧 "},
        {"\n\n", "  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QString address = "1";
        QString description = c.typed;
        // The first case adds row 0; the later ones modify it, so both calls are checked by the
        // same table.
        book.selectRow(-1);
        if (book.rows().isEmpty()) {
            ASSERT_TRUE(book.add(address, description));
        } else {
            book.selectRow(0);
            ASSERT_TRUE(book.modify(address, description));
        }
        EXPECT_EQ(description, c.stored) << "the box shows what is stored";
        EXPECT_EQ(book.rows()[0].description, c.stored);
    }

    // The rows after a broken description stay on their lines, ticks and all.
    addRow("2", true, "二楼");
    QString address = "1";
    QString description = "一楼\n东侧";
    book.selectRow(0);
    ASSERT_TRUE(book.modify(address, description));
    // The book is written in code page 936. With the description on one line, the second row keeps
    // its own address and description lines, and its tick survives a reload.
    EXPECT_EQ(dataFile(), QByteArray("1\r\n") + toCodePage936("一楼 东侧") + "\r\n2\r\n" +
                              toCodePage936("二楼") + "\r\n");
    AddressBook reloaded(store, op);
    reloaded.load();
    ASSERT_EQ(reloaded.rows().size(), 2);
    EXPECT_EQ(reloaded.rows()[1].address, "2");
    EXPECT_TRUE(reloaded.rows()[1].checked);
}

// The file mixes bytes that do not decode with rows written by `toCodePage936`, to show that rows
// that are not changed are written back unchanged.
TEST_F(BookTest, RowsNobodyChangedKeepTheirBytes) {
    // Bytes code page 936 can't decode: a lead byte before a space, and 0xFF.
    const QByteArray odd1 = QByteArray("\x81 A\xFF", 4);
    const QByteArray odd2 = QByteArray("1\xFF", 2);
    const QByteArray file =
        QByteArray("5\r\n") + odd1 + "\r\n" + odd2 + "\r\n" + toCodePage936("大厅") + "\r\n9\r\nz\r\n";
    store.writeBytes("data.txt", file, SettingsStore::Folder::Program);
    book.load();
    ASSERT_EQ(book.rows().size(), 3);

    // Changing the last row writes the first two exactly as they were read.
    book.selectRow(2);
    QString address = "10";
    QString description = "新";
    ASSERT_TRUE(book.modify(address, description));
    const QByteArray tail = QByteArray("10\r\n") + toCodePage936("新") + "\r\n";
    EXPECT_EQ(dataFile(),
              QByteArray("5\r\n") + odd1 + "\r\n" + odd2 + "\r\n" + toCodePage936("大厅") + "\r\n" + tail);

    // A row's line that is changed is written from its text; the other line keeps its bytes.
    book.selectRow(0);
    address = "6";
    // The description is given back as loaded, so only the address line is rewritten from text.
    // The undecodable description bytes that follow it stay as they were.
    description = book.rows()[0].description;
    ASSERT_TRUE(book.modify(address, description));
    EXPECT_TRUE(dataFile().startsWith(QByteArray("6\r\n") + odd1 + "\r\n" + odd2 + "\r\n"));

    // Adding and deleting other rows leaves them alone too.
    ASSERT_TRUE(add("20"));
    book.selectRow(0);
    op.answers = {true};
    ASSERT_TRUE(book.deleteSelected());
    EXPECT_EQ(dataFile(), QByteArray(odd2 + "\r\n") + toCodePage936("大厅") + "\r\n" + tail + "20\r\n" +
                              toCodePage936("大厅") + "\r\n");
}

// Three tick characters for two rows tick nothing, because the ticks can't be matched to rows. A
// single warning names the file.
TEST_F(BookTest, MoreTicksThanRowsTickNothingAndSaySoOnce) {
    store.writeLines("data.txt", {"5", "a", "30", "b"}, SettingsStore::Folder::Program);
    store.writeWhole("Lv1Checked.TXT", "011");
    book.load();
    ASSERT_EQ(book.rows().size(), 2);
    EXPECT_FALSE(book.rows()[0].checked);
    EXPECT_FALSE(book.rows()[1].checked);
    ASSERT_EQ(op.messages.size(), 1);
    EXPECT_TRUE(op.messages[0].text.contains("Lv1Checked.TXT")) << op.messages[0].text.toStdString();
    EXPECT_TRUE(op.messages[0].text.contains("勾选已取消")) << op.messages[0].text.toStdString();
    EXPECT_EQ(op.messages[0].title, "警告！");
    EXPECT_EQ(op.messages[0].icon, Operator::Icon::Warning);
    // The tick line now fits the rows as shown, so the warning is not given again.
    EXPECT_EQ(saveFile("Lv1Checked.TXT"), QByteArray("00"));
    {
        RecordingOperator quiet;
        AddressBook again(store, quiet);
        again.load();
        EXPECT_TRUE(quiet.messages.isEmpty());
    }

    // A queue send reaches nobody rather than the wrong devices.
    op.clear();
    // With nothing ticked, the queue target is refused with a message instead of being sent.
    addressing.setMode(AddressingMode::Queue);
    EXPECT_FALSE(addressing.selectTarget(op));
    EXPECT_EQ(op.messageTexts(),
              QStringList{"你选择了“按地址队列”发送方式，但尚未编辑设备地址，或没有选择对象地址！"});

    // The next tick writes a line that fits, and the next start is quiet.
    ASSERT_TRUE(book.setChecked(1, true));
    EXPECT_EQ(saveFile("Lv1Checked.TXT"), QByteArray("01"));
    op.clear();
    AddressBook reloaded(store, op);
    reloaded.load();
    EXPECT_TRUE(op.messages.isEmpty());
    EXPECT_TRUE(reloaded.rows()[1].checked);
}

// Rows 2 to 5 hold a word, a number over 254, an empty line and bytes that do not decode.
TEST_F(BookTest, RowsWithoutAUsableAddressAreKeptMarkedAndNamedOnce) {
    // Addresses that are no number 0..254: a word, too big, empty, bytes of no character.
    const QByteArray damaged = "5\r\na\r\nabc\r\nx\r\n300\r\ny\r\n\r\nz\r\n\xFF\x80\r\n\xFE\r\n7\r\nc\r\n";
    store.writeBytes("data.txt", damaged, SettingsStore::Folder::Program);
    store.writeWhole("Lv1Checked.TXT", "111111");
    book.load();

    ASSERT_EQ(book.rows().size(), 6);
    const QList<bool> usable{true, false, false, false, false, true};
    for (int i = 0; i < usable.size(); ++i) {
        // Unusable rows are kept but lose their tick, whatever the tick file says.
        EXPECT_EQ(book.isUsable(i), usable[i]) << i;
        EXPECT_EQ(book.rows()[i].checked, usable[i]) << i;
    }
    ASSERT_EQ(op.messages.size(), 1);
    const QString warning = op.messages[0].text;
    EXPECT_EQ(op.messages[0].icon, Operator::Icon::Warning);
    EXPECT_TRUE(warning.startsWith("“data.txt”中这些记录的地址码不是0-254的数字")) << warning.toStdString();
    // The warning names each bad row once by its 1-based number and its text. Row 5's text doesn't
    // decode, so only its prefix is checked.
    for (const char* row : {"第2行“abc”", "第3行“300”", "第4行“”", "第5行“"})
        EXPECT_EQ(warning.count(QString::fromUtf8(row)), 1) << row << "\n" << warning.toStdString();
    EXPECT_FALSE(warning.contains("第1行") || warning.contains("第6行")) << warning.toStdString();
    // The ticks as shown are the ticks stored: a row mended later does not come back ticked.
    EXPECT_EQ(saveFile("Lv1Checked.TXT"), QByteArray("100001"));
    EXPECT_EQ(dataFile(), damaged);

    // An unusable row can't be ticked, and stays out of the queue.
    op.clear();
    // Ticking an unusable row is refused with a message naming the row, and the tick file is not
    // rewritten.
    EXPECT_FALSE(book.setChecked(2, true));
    EXPECT_FALSE(book.rows()[2].checked);
    EXPECT_EQ(op.messageTexts(), QStringList{"第3行“300”的地址码不是0-254的数字，不能勾选"});
    EXPECT_EQ(saveFile("Lv1Checked.TXT"), QByteArray("100001"));
    addressing.setMode(AddressingMode::Queue);
    // The queue holds only the usable ticked rows, 5 and 7.
    EXPECT_EQ(addressing.selectTarget(op)->queue, hex("05 07"));

    // A change elsewhere writes the damaged rows back byte for byte.
    ASSERT_TRUE(add("9"));
    EXPECT_EQ(dataFile(), damaged + "9\r\n" + toCodePage936("大厅") + "\r\n");

    // "修改" gives a row an address: then it can be ticked.
    book.selectRow(1);
    QString address = "8";
    QString description = "x";
    // Once `modify` gives the row a usable address it can be ticked, but it does not get its old
    // tick back.
    ASSERT_TRUE(book.modify(address, description));
    EXPECT_TRUE(book.isUsable(1));
    EXPECT_FALSE(book.rows()[1].checked);
    EXPECT_TRUE(book.setChecked(1, true));
}

// A tick line shorter than the book gives no warning; rows past its end are unticked.
TEST_F(BookTest, AShorterTickLineIsNormal) {
    store.writeLines("data.txt", {"5", "a", "30", "b", "40", "c"}, SettingsStore::Folder::Program);
    store.writeWhole("Lv1Checked.TXT", "01");
    book.load();
    EXPECT_TRUE(op.messages.isEmpty());
    EXPECT_FALSE(book.rows()[0].checked);
    EXPECT_TRUE(book.rows()[1].checked);
    EXPECT_FALSE(book.rows()[2].checked);
    ASSERT_TRUE(add("50"));
    // `add` does not lengthen the tick line.
    EXPECT_EQ(saveFile("Lv1Checked.TXT"), QByteArray("01")) << "new rows wait for a tick change";
}

TEST_F(BookTest, ADeleteCutShortNeverMovesTicksOntoOtherRows) {
    // Rows added after the last tick change are not in the tick line yet.
    addRow("1", true);
    addRow("2", false);
    addRow("3", false);
    // Rows 2 and 3 were added unticked after the last tick write, so the tick line covers only row
    // 1.
    ASSERT_EQ(saveFile("Lv1Checked.TXT"), QByteArray("1"));

    // The delete stops after its first write (a folder in the place of "data.txt" stands for the
    // program dying there): by then the tick line has one character for every row.
    const QString bookPath = QDir(dir.path()).filePath("data.txt");
    ASSERT_TRUE(QFile::remove(bookPath));
    // A folder where "data.txt" was makes the book's write fail.
    ASSERT_TRUE(QDir().mkpath(bookPath + "/inner"));
    book.selectRow(0);
    op.answers = {true};
    EXPECT_FALSE(book.deleteSelected());
    // Before it writes the book, the delete pads the tick line to one character per row, "100".
    // The failed write then leaves the rows as they were.
    EXPECT_EQ(saveFile("Lv1Checked.TXT"), QByteArray("100"));
    EXPECT_EQ(addresses(), (QStringList{"1", "2", "3"})) << "the row stays with the old book";

    // Had "data.txt" lost the row there, the next start would tick nothing.
    ASSERT_TRUE(QDir(bookPath).removeRecursively());
    // Writes the book as it would be if the delete had written "data.txt" before failing: rows 2
    // and 3 with the padded tick line "100". With three ticks for two rows, the mismatch rule
    // ticks nothing and warns once, so the tick never moves onto row 2.
    store.writeLines("data.txt", {"2", "", "3", ""}, SettingsStore::Folder::Program);
    op.clear();
    AddressBook reloaded(store, op);
    reloaded.load();
    EXPECT_FALSE(reloaded.rows()[0].checked);
    EXPECT_FALSE(reloaded.rows()[1].checked);
    EXPECT_EQ(op.messages.size(), 1);
}

TEST_F(BookTest, ChangesThatCannotBeSavedReportFalse) {
    addRow("1", true);
    addRow("2", false);
    // A folder in the place of the tick file makes every tick write fail.
    const QString checkedPath = QDir(store.saveFolder()).filePath("Lv1Checked.TXT");
    ASSERT_TRUE(QFile::remove(checkedPath));
    ASSERT_TRUE(QDir().mkpath(checkedPath + "/inner"));
    // `setChecked` and `deleteSelected` both report false when the tick file can't be written.
    EXPECT_FALSE(book.setChecked(1, true));
    book.selectRow(1);
    op.answers = {true};
    EXPECT_FALSE(book.deleteSelected()) << "the ticks could not follow";
    ASSERT_TRUE(QDir(checkedPath).removeRecursively());

    const QString bookPath = QDir(dir.path()).filePath("data.txt");
    ASSERT_TRUE(QFile::remove(bookPath));
    ASSERT_TRUE(QDir().mkpath(bookPath + "/inner"));
    // With the book's file blocked, `add` and `modify` report false and an error message says the
    // file could not be saved.
    EXPECT_FALSE(add("3"));
    book.selectRow(0);
    QString address = "4";
    QString description = "x";
    EXPECT_FALSE(book.modify(address, description));
    EXPECT_TRUE(op.messageTexts().join("").contains("无法保存文件"));
}

TEST_F(BookTest, HandEditedBroadcastAddressNeverJoinsTheQueue) {
    // 255 is outside 0..254, so both 255 rows lose their ticks and only 7 joins the queue.
    store.writeLines("data.txt", {"255", "全部", "7", "a", "255", "再来"}, SettingsStore::Folder::Program);
    store.writeWhole("Lv1Checked.TXT", "111");
    book.load();
    addressing.setMode(AddressingMode::Queue);
    const auto target = addressing.selectTarget(op);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->queueCount, 1);
    EXPECT_EQ(target->queue, hex("07"));

    // With only the first row (255) ticked, the queue is empty and `selectTarget` gives no target.
    store.writeWhole("Lv1Checked.TXT", "1");
    book.load();
    EXPECT_FALSE(addressing.selectTarget(op)) << "only the broadcast address ticked";
}
