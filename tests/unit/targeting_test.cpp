/*
 * Tests how selectTarget turns an addressing mode, the address box text and the address book rows
 * into an address byte, a queue count and the queue bytes. When it refuses, it reports exactly one
 * message through the operator. Also covers checkedAddressText, which joins ticked addresses as
 * text, and validateAddressBox, which decides what the box shows after typing.
 */
#include "addressbook/targeting.h"
#include "support/recordingoperator.h"

#include <gtest/gtest.h>

using namespace cdesk;

namespace {

// Each row gets its address and ticked flag, with an empty second field.
QList<AddressRow> rows(std::initializer_list<std::pair<const char*, bool>> list) {
    QList<AddressRow> out;
    for (const auto& [address, checked] : list)
        out.append({address, QString(), checked});
    return out;
}

} // namespace

TEST(Targeting, BroadcastAndOneAddressCarryNoQueue) {
    test::RecordingOperator op;
    EXPECT_EQ(selectTarget(AddressingMode::Broadcast, "9", {}, op), (TargetSelection{255, 0, {}}));
    EXPECT_EQ(selectTarget(AddressingMode::OneAddress, "17", {}, op), (TargetSelection{17, 0, {}}));
    // The box text is rounded, so "2.5" gives 2. Broadcast ignores the box and always sends 255.
    EXPECT_EQ(selectTarget(AddressingMode::OneAddress, "2.5", {}, op), (TargetSelection{2, 0, {}}));
    EXPECT_EQ(selectTarget(AddressingMode::OneAddress, "255", {}, op), (TargetSelection{255, 0, {}}));
    EXPECT_TRUE(op.messages.isEmpty());
}

TEST(Targeting, EmptyAddressBoxRefuses) {
    test::RecordingOperator op;
    EXPECT_FALSE(selectTarget(AddressingMode::OneAddress, "", {}, op));
    ASSERT_EQ(op.messages.size(), 1);
    EXPECT_EQ(op.messages[0].text, "地址码必须为0-255的十进制数");
    EXPECT_EQ(op.messages[0].title, "错误");
}

TEST(Targeting, QueueFollowsListOrder) {
    test::RecordingOperator op;
    const auto target = selectTarget(AddressingMode::Queue, "0",
                                     rows({{"5", true}, {"6", false}, {"30", true}, {"254", true}}), op);
    ASSERT_TRUE(target);
    // In queue mode the address byte is 255, and the queue holds the ticked rows in list order: 5,
    // 30 and 254 become 05 1E FE, with a count of 3.
    EXPECT_EQ(target->addressByte, 255);
    EXPECT_EQ(target->queueCount, 3);
    EXPECT_EQ(target->queue, QByteArray::fromHex("051EFE"));

    EXPECT_EQ(selectTarget(AddressingMode::Queue, "0", rows({{"9", true}, {"2", true}}), op)->queue,
              QByteArray::fromHex("0902"));
}

TEST(Targeting, QueueWithNothingTickedRefuses) {
    // An empty book and a book with nothing ticked refuse the same way, with an empty title.
    for (const auto& book : {rows({}), rows({{"5", false}})}) {
        test::RecordingOperator op;
        EXPECT_FALSE(selectTarget(AddressingMode::Queue, "0", book, op));
        ASSERT_EQ(op.messages.size(), 1);
        EXPECT_EQ(op.messages[0].text,
                  "你选择了“按地址队列”发送方式，但尚未编辑设备地址，或没有选择对象地址！");
        EXPECT_EQ(op.messages[0].title, "");
        EXPECT_EQ(op.messages[0].icon, Operator::Icon::Error);
    }
}

TEST(Targeting, CheckedAddressTextSkipsAddressesNoDeviceCanHave) {
    // Each address is written as three digits, so 7, 12 and 200 become "007012200". Of the second
    // list only one row yields an entry.
    EXPECT_EQ(checkedAddressText(rows({{"7", true}, {"12", true}, {"200", true}})), "007012200");
    // An edited "data.txt" can hold anything.
    EXPECT_EQ(checkedAddressText(rows({{"300", true}, {"abc", true}, {"1.5", true}, {"007", true}})), "007");
    EXPECT_EQ(checkedAddressText(rows({{"7", false}})), "");
}

TEST(Targeting, QueueIsCutAt255Entries) {
    QList<AddressRow> many;
    // i % 255 runs through 0 to 254 and then starts again at 0; the 255th entry is 254, so the cut
    // lands just before the repeats.
    for (int i = 0; i < 300; ++i)
        many.append({QString::number(i % 255), QString(), true});
    test::RecordingOperator op;
    const auto target = selectTarget(AddressingMode::Queue, "0", many, op);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->queueCount, 255);
    EXPECT_EQ(target->queue.size(), 255);
    EXPECT_EQ(static_cast<quint8>(target->queue.back()), 254);
}

TEST(Targeting, AddressBoxValidation) {
    const struct {
        const char* typed;
        const char* shown;
        const char* message;
    } cases[] = {
        {"", "", nullptr},
        {"17", "17", nullptr},
        {"255", "255", nullptr},
        {"255.4", "255.4", nullptr},
        {"300", "0", "地址码不能大于255"},
        {"255.5", "0", "地址码不能大于255"},
        {"abc", "0", "地址码必须为0-255的十进制数"},
        {"-3", "0", "地址码必须为0-255的十进制数"},
    };
    // The typed text stays when it rounds to at most 255, so "255.4" stays. "255.5" rounds to 256
    // and becomes "0" with a message.
    for (const auto& c : cases) {
        test::RecordingOperator op;
        EXPECT_EQ(validateAddressBox(c.typed, op), c.shown) << c.typed;
        if (c.message) {
            ASSERT_EQ(op.messages.size(), 1) << c.typed;
            EXPECT_EQ(op.messages[0].text, c.message);
            EXPECT_EQ(op.messages[0].title, "错误");
        } else {
            EXPECT_TRUE(op.messages.isEmpty()) << c.typed;
        }
    }
}

TEST(Targeting, BroadcastAddressNeverJoinsTheQueue) {
    // 255 reaches every device; in a queue it would stand for all of them.
    EXPECT_EQ(checkedAddressText(rows({{"255", true}, {"254", true}, {"255", true}})), "254");
    test::RecordingOperator op;
    EXPECT_FALSE(selectTarget(AddressingMode::Queue, "0", rows({{"255", true}}), op));
    EXPECT_EQ(op.messages.size(), 1);
}
