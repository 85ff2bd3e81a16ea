// The command table is the one place a command is described: each row carries what the parser,
// the boxes and the decoder need, checked by walking the table itself, so a new row is checked
// without touching this test.
#include "device/channelstate.h"
#include "device/commandtable.h"
#include "device/framedecoder.h"
#include "device/scrollblock.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace cdesk::device;

namespace {

// The shortest whole frame of a row: its code, its sub-code, and zeros until its length rule is met.
QByteArray shortestFrame(const DeviceCommand& command) {
    QByteArray frame = QByteArray::fromHex("5A5B01");
    frame += static_cast<char>(command.code);
    if (command.subCode >= 0)
        frame += static_cast<char>(command.subCode);
    constexpr int kLongest = 5000;
    int length = command.length(frame, false);
    while ((length == kFrameNeedsMore || length > frame.size()) && frame.size() < kLongest) {
        frame += '\0';
        length = command.length(frame, false);
    }
    return frame;
}

} // namespace

TEST(CommandTable, EveryRowCarriesTheDecodersWords) {
    QSet<QString> names;
    for (const DeviceCommand& command : commandTable()) {
        SCOPED_TRACE(command.name);
        ASSERT_NE(command.words.name, nullptr);
        const QString name = QString::fromUtf8(command.words.name);
        ASSERT_FALSE(name.isEmpty());
        EXPECT_FALSE(names.contains(name)) << "two rows are told alike";
        names.insert(name);
        // What answers is told how its answer reads.
        EXPECT_EQ(command.answer.who != Answerer::Nobody, command.words.answer != nullptr);

        const QByteArray frame = shortestFrame(command);
        ASSERT_EQ(commandOf(frame), &command) << frame.toHex(' ').toStdString();
        const QString told = describeFrame(frame);
        EXPECT_TRUE(told.startsWith(name)) << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("地址1"))) << told.toStdString();
        if (command.words.answer) {
            const QString answer = describeReply(QByteArray(1, '\x55'), frame);
            EXPECT_TRUE(answer.startsWith(QStringLiteral("← ")) && !answer.contains(QStringLiteral("未知帧")))
                << answer.toStdString();
        }
    }
    EXPECT_EQ(names.size(), static_cast<qsizetype>(commandTable().size()));
}

// The block a fresh box holds, 1A 00 55 02 03 19 0C 0B 04 70 0F 00 1E: endless, line 85,
// brightness 2, blue D bar 25 above and 12 below, speed 11, offset 4, external video, saved,
// pause 30 s.
TEST(ScrollParameterBlock, NamesEachByteOfTheBlock) {
    const ScrollParameterBlock block(factoryScrollParameters());
    EXPECT_EQ(block.countCode(), wire::kEndlessScrollCode);
    EXPECT_EQ(block.position(), 85);
    EXPECT_EQ(block.brightness(), 2);
    EXPECT_EQ(block.background(), 3);
    EXPECT_EQ(block.barTop(), 25);
    EXPECT_EQ(block.barBottom(), 12);
    EXPECT_EQ(block.speed(), 11);
    EXPECT_EQ(block.offset(), 4);
    EXPECT_EQ(block.videoSource(), 0);
    EXPECT_EQ(block.at(ScrollParameterBlock::kVideo), 0x70); // the fallback's low bits above the source
    EXPECT_TRUE(block.saved());
    EXPECT_EQ(block.pause(), 30);

    // A block cut short reads zeros beyond its end.
    const ScrollParameterBlock cut(QByteArray::fromHex("1A0055020319"));
    EXPECT_EQ(cut.position(), 85);
    EXPECT_EQ(cut.speed(), 0);
    EXPECT_FALSE(cut.saved());
    EXPECT_EQ(cut.pause(), 0);
}
