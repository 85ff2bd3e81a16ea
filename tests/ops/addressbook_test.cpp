#include "support/linkfixture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace cdesk;
using namespace cdesk::test;

namespace {

struct BookTest : ::testing::Test, LinkFixture {
    bool add(QString address, QString description = "大厅") { return book.add(address, description); }
    QByteArray dataFile() const {
        QFile file(QDir(dir.path()).filePath("data.txt"));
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

TEST_F(BookTest, AddAppendsAnUncheckedRowAndStoresTheBook) {
    ASSERT_TRUE(add("7", "A"));
    ASSERT_TRUE(add("12", "B"));
    EXPECT_EQ(addresses(), (QStringList{"7", "12"}));
    EXPECT_FALSE(book.rows()[1].checked);
    EXPECT_EQ(dataFile(), QByteArray("7\r\nA\r\n12\r\nB\r\n"));
    EXPECT_EQ(book.caption(), "设备地址队列 -- 共有2条记录");
    EXPECT_FALSE(saveFile("Lv1Checked.TXT")) << "new rows are not ticked on disk";
}

TEST_F(BookTest, AddRefusesBadAddresses) {
    const struct {
        const char* typed;
        const char* message;
    } cases[] = {
        {"255", "地址码不能大于254"}, {"x", "地址码必须是数字"},   {"1.5", "地址码必须是数字"},
        {"+3", "地址码必须是数字"},   {"007", "地址码必须是数字"}, {"", "地址码必须是数字"},
    };
    for (const auto& c : cases) {
        op.clear();
        EXPECT_FALSE(add(c.typed)) << c.typed;
        ASSERT_EQ(op.messages.size(), 1) << c.typed;
        EXPECT_EQ(op.messages[0].text, c.message);
        EXPECT_EQ(op.messages[0].title, "错误");
    }
    EXPECT_TRUE(book.rows().isEmpty());
    EXPECT_EQ(dataFile(), QByteArray("<missing>"));
}

TEST_F(BookTest, LongAddressIsCutToThreeCharactersFirst) {
    QString address = "0012";
    QString description = "d";
    EXPECT_FALSE(book.add(address, description));
    EXPECT_EQ(address, "001");

    address = "1234";
    EXPECT_TRUE(book.add(address, description));
    EXPECT_EQ(addresses(), QStringList{"123"});
}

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
    EXPECT_EQ(book.caption(), "共有2条记录");
}

TEST_F(BookTest, DuplicatesAreRefusedAndTheExistingRowSelected) {
    add("5");
    add("7");
    add("9");
    book.selectRow(0);
    EXPECT_FALSE(add("7"));
    EXPECT_EQ(op.messageTexts(), QStringList{"地址码已存在，不能重复！"});
    EXPECT_EQ(book.selectedRow(), 1);
}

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
    book.selectRow(-1);
    QString address = "8";
    QString description = "x";
    EXPECT_FALSE(book.modify(address, description));
    EXPECT_EQ(addresses(), QStringList{"7"});
}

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
    EXPECT_EQ(saveFile("Lv1Checked.TXT"), QByteArray("11"));
    EXPECT_EQ(book.caption(), "设备地址队列 -- 共有2条记录");

    AddressBook reloaded(store, op);
    reloaded.load();
    ASSERT_EQ(reloaded.rows().size(), 2);
    EXPECT_TRUE(reloaded.rows()[0].checked);
    EXPECT_TRUE(reloaded.rows()[1].checked);
}

TEST_F(BookTest, DeleteWithoutSelectionDoesNothing) {
    add("1");
    op.answers = {true};
    EXPECT_FALSE(book.deleteSelected());
    EXPECT_TRUE(op.questions.isEmpty());
}

TEST_F(BookTest, LoadTakesTicksByPosition) {
    store.writeLines("data.txt", {"5", "a", "30", "b", "254", "c"}, SettingsStore::Folder::Program);
    store.writeWhole("Lv1Checked.TXT", "10");
    book.load();
    EXPECT_EQ(addresses(), (QStringList{"5", "30", "254"}));
    EXPECT_TRUE(book.rows()[0].checked);
    EXPECT_FALSE(book.rows()[1].checked);
    EXPECT_FALSE(book.rows()[2].checked);
    EXPECT_EQ(book.caption(), "设备地址队列 -- 共有3条设备地址记录");
}

TEST_F(BookTest, LoadToleratesAMissingLastDescriptionAndMissingTicks) {
    store.writeWhole("data.txt", "5\r\na\r\n9", SettingsStore::Folder::Program);
    book.load();
    ASSERT_EQ(book.rows().size(), 2);
    EXPECT_EQ(book.rows()[1].address, "9");
    EXPECT_EQ(book.rows()[1].description, "");
    EXPECT_FALSE(book.rows()[0].checked);
}

TEST_F(BookTest, LoadWithoutBookLeavesEverythingAlone) {
    store.writeWhole("Lv1Checked.TXT", "1");
    book.load();
    EXPECT_TRUE(book.rows().isEmpty());
    EXPECT_EQ(book.caption(), AddressBook::kInitialCaption);
}

TEST_F(BookTest, LiveValidation) {
    EXPECT_EQ(AddressBook::validateBox("x", op), "0");
    EXPECT_EQ(AddressBook::validateBox("256", op), "0");
    EXPECT_EQ(AddressBook::validateBox("255", op), "255");
    EXPECT_EQ(AddressBook::validateBox("", op), "");
    EXPECT_EQ(op.messageTexts(), (QStringList{"地址码必须为0-254的十进制数", "地址码不能大于255"}));
}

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
