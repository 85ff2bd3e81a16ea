// captionctl decode on captured bytes, and the meaning --hex prints under each line of hex.
#include "support/programs.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace cdesk::test;

// Fixture for the captionctl runs: each test gets a fresh temporary home folder, and every run
// adds the virtual clock setting and sets COM1 through COM12 to "sim:", so any port the tool
// chooses is the simulator.
struct DecodeCtl : ::testing::Test {
    ProgramRun ctl(const QStringList& arguments, const QByteArray& input = {}) const {
        QStringList environment{kVirtualClockOnSim};
        for (int n = 1; n <= 12; ++n)
            environment.append(QStringLiteral("CAPTIONDESK_COM%1=sim:").arg(n));
        return runProgram(QStringLiteral("captionctl"), QStringList{"--home", home.path()} + arguments, input,
                          environment);
    }
    // Splits stdout on newlines and drops empty pieces, so a trailing newline adds no empty entry
    // and the output compares line for line with kExplained.
    QStringList outLines(const ProgramRun& run) const {
        return QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir home;
};

// 01 02 noise | poll | status question to 1 | 5A 5B 03 77 no command | a poll cut short
const QByteArray kCaptured = QByteArray::fromHex("0102"
                                                 "5A5BFF160000"
                                                 "5A5B0184FE"
                                                 "5A5B0377"
                                                 "5A5BFF16");

// One entry per piece of kCaptured, in the same order. The last entry counts 4 of 6 bytes because
// the capture stops two bytes into that frame.
const QStringList kExplained{
    QStringLiteral("杂字节 2字节：01 02"),
    QStringLiteral("巡检设备 → 广播"),
    QStringLiteral("读取状态报告 → 地址1"),
    QStringLiteral("未知帧 5A 5B 03 77"),
    QStringLiteral("不完整帧（4/6字节）：巡检设备头 → 广播"),
};

} // namespace

TEST_F(DecodeCtl, ExplainsHexArgumentsAndStdinWithoutTouchingTheFolder) {
    // The capture goes in as two arguments: "01 02" with spaces, then the remaining bytes as
    // unspaced hex. The lines expected are the same as for one stream.
    const ProgramRun args = ctl({"decode", "01 02", QString::fromLatin1(kCaptured.mid(2).toHex())});
    ASSERT_EQ(args.exitCode, 0) << shown(args);
    EXPECT_EQ(outLines(args), kExplained) << shown(args);

    // "-" reads from stdin. Here the input is the whole capture as space-separated hex text with a
    // trailing newline.
    const ProgramRun hexIn = ctl({"decode", "-"}, kCaptured.toHex(' ') + "\n");
    ASSERT_EQ(hexIn.exitCode, 0) << shown(hexIn);
    EXPECT_EQ(outLines(hexIn), kExplained) << shown(hexIn);

    // The same capture fed as raw bytes must yield the same lines, so decode tells hex text from
    // binary input without any option.
    const ProgramRun rawIn = ctl({"decode", "-"}, kCaptured);
    ASSERT_EQ(rawIn.exitCode, 0) << shown(rawIn);
    EXPECT_EQ(outLines(rawIn), kExplained) << shown(rawIn);

    // After three decode runs the home folder must hold no entries at all, hidden ones included.
    EXPECT_TRUE(QDir(home.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST_F(DecodeCtl, ReadsAnAnswerAgainstItsRequestAndRefusesNonHex) {
    // The request is kCaptured's third frame with 07 in place of 01, and the answer is 57 zero
    // bytes written as 114 hex digits. The answer is read as address 7's status report of 57
    // bytes.
    const ProgramRun reply = ctl({"decode", "--reply-to", "5A5B0784FE", QString(57 * 2, u'0')});
    ASSERT_EQ(reply.exitCode, 0) << shown(reply);
    EXPECT_EQ(outLines(reply), QStringList{QStringLiteral("← 地址7 状态报告 57字节")});

    // "G" is not a hex digit, so the input is refused with exit code 2.
    const ProgramRun bad = ctl({"decode", "5A5G"});
    EXPECT_EQ(bad.exitCode, 2) << shown(bad);
}

TEST_F(DecodeCtl, HexPrintsTheMeaningUnderEachLine) {
    // With --hex, the scroll command's hex lines and their meanings go to stderr, and run.err is
    // checked for both meaning fragments.
    const ProgramRun run = ctl({"--port", "sim:", "--hex", "scroll", QStringLiteral("欢迎光临")});
    ASSERT_EQ(run.exitCode, 0) << shown(run);
    EXPECT_TRUE(run.err.contains(QStringLiteral("= 滚动字幕（刷新")) &&
                run.err.contains(QStringLiteral("4字：欢迎光临")))
        << shown(run);
    // The hex lines themselves stay bytes alone.
    ASSERT_FALSE(run.hexWrites().isEmpty()) << shown(run);
    // Only the byte lines are collected by hexWrites, and the first one starts with the same 5A 5B
    // that opens every frame in kCaptured.
    EXPECT_TRUE(run.hexWrites().first().startsWith(QByteArray::fromHex("5A5B"))) << shown(run);
}
