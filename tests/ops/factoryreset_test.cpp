/*
 * Runs applyFactoryReset and writeBaseAddress against the fake serial port, operator and store
 * that LinkFixture provides, and checks four things: which frames go out, at what port settings
 * and fake-clock times, what the operator is asked and told, and what ends up saved. The
 * constructor installs a write hook that stamps every write into `sent`, so tests can check the
 * order of the speed sweep and the pauses between frames. Tests that need their own hook or
 * untouched state build a fresh LinkFixture per case instead of reusing the shared one. The
 * base-address field rules are checked both while typing and at write time.
 */
#include "fields/numberfield.h"
#include "link/linetap.h"
#include "link/portfailure.h"
#include "link/seriallink.h"
#include "maintenance/baseaddress.h"
#include "maintenance/factoryreset.h"
#include "support/linkfixture.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace cdesk;
using namespace cdesk::test;

namespace {

// Each write with the speed the port was opened at.
struct SentAt {
    // The port's open settings at the moment of the write. Because the reset reopens the port for
    // each speed, this string shows which speed a frame left at.
    QString settings;
    QByteArray bytes;
    // Fake-clock time of the write, used to check the minimum gaps between frames.
    qint64 atMs;
};

// Mixes gtest's Test with LinkFixture, so the tests reach port, op, ports, clock, context and
// store directly as members.
struct FactoryResetTest : ::testing::Test, LinkFixture {
    FactoryResetTest() {
        // Registered in the constructor so that every write in every test on this fixture is
        // captured, including writes made before a test adds its own checks.
        port.onWrite([this](const QByteArray& bytes, FakeSerialPort& p) {
            sent.append({p.openSettings(), bytes, p.clock().nowMs()});
        });
    }
    QList<SentAt> sent;
};

// The third member is false here. The last-but-one test shows that this is the dialog case, where
// the status log always lists both steps.
FactoryResetRequest request(bool deleteBoot, std::optional<int> speedIndex = std::nullopt) {
    return {deleteBoot, speedIndex, false};
}

// 5A 5B header, FF every device, 17 SetLinkSpeed, 77 its sub-code, 03 the speed code of 9600.
const char* const kSpeedTo9600 = "5A5B FF 17 77 03";
// 5A 5B header, FF every device, 15 06 00 DeleteBootCaptions.
const char* const kDeleteBoot = "5A5B FF 15 06 00";

} // namespace

// Speed index 3 is 9600, as the settings and stored index checked below show. Eight speed frames
// go out, one per list entry, then the delete goes out at the new speed.
TEST_F(FactoryResetTest, ANewSpeedIsToldAtEverySpeedInOrderThenTheBootCaptionsGo) {
    // Answers yes to the single confirmation question the reset asks.
    op.answers = {true};
    const FactoryResetResult result = applyFactoryReset(context, request(true, 3));
    EXPECT_EQ(result.outcome, SendOutcome::Sent);
    EXPECT_TRUE(result.closeDialog);

    // 9 = 8 speed frames, one for each entry of the 8-entry speed list, plus 1 delete frame.
    ASSERT_EQ(sent.size(), 9);
    const QStringList speeds = PortChoice::speedEntries();
    for (int i = 0; i < 8; ++i) {
        // Frame i goes out at list entry i, whatever speed the port was at before. Every device
        // therefore hears the change at the speed it is currently on.
        EXPECT_EQ(sent[i].settings, speeds[i] + ",N,8,1") << i;
        EXPECT_EQ(sent[i].bytes, hex(kSpeedTo9600)) << i;
        // 100 ms after each frame before the port is reopened at the next speed.
        if (i > 0) {
            // Skipped for i = 0 because the first frame has no frame before it to measure from.
            EXPECT_GE(sent[i].atMs - sent[i - 1].atMs, 100) << i;
        }
    }
    // 2000 ms for the devices to switch, 1000 ms after "正在删除…", then the delete at the new speed.
    EXPECT_EQ(sent[8].bytes, hex(kDeleteBoot));
    EXPECT_EQ(sent[8].settings, "9600,N,8,1");
    // At least 3100 ms after the last speed frame: 100 + 2000 + 1000, traced from the comment
    // above.
    EXPECT_GE(sent[8].atMs - sent[7].atMs, 100 + 2000 + 1000);

    // After success the chosen speed becomes the port list's own setting. The index 3, not the
    // baud 9600, is saved as the text "3" in BTL.TXT.
    EXPECT_EQ(ports.settings(), "9600,N,8,1");
    EXPECT_EQ(ports.speedIndex(), 3);
    EXPECT_TRUE(ports.speedChosenLast());
    EXPECT_EQ(saveFile("BTL.TXT"), QByteArray("3"));
    // The reset closes the port when it is done.
    EXPECT_FALSE(port.isOpen());

    ASSERT_EQ(op.questions.size(), 1);
    EXPECT_TRUE(op.questions[0].text.startsWith("警告：在这里修改波特率是针对字幕机的"));
    EXPECT_TRUE(op.questions[0].text.endsWith("\r\n\r\n           确定吗？"));
    EXPECT_EQ(op.questions[0].icon, Operator::Icon::Question);
    EXPECT_TRUE(op.messages.isEmpty());
    // The closing empty string clears the status text.
    EXPECT_EQ(op.statusLog, QStringList({"\r\n正在修改…", "\r\n正在删除…", ""}));
}

TEST_F(FactoryResetTest, TheLineRecordsTellTheSpeedEachFrameWentAt) {
    // Keeps only open events and sent frames, so the expected list is a plain alternation of one
    // open and one frame per speed.
    struct Recorder final : LineListener {
        void lineRecord(const LineRecord& record) override {
            if (record.kind == LineRecord::Kind::Event)
                lines.append(record.text);
            else if (record.kind == LineRecord::Kind::Sent)
                lines.append(QStringLiteral("→ ") + toReplyText(record.bytes));
        }
        QStringList lines;
    } recorder;
    // Removed right after the call, so only the reset's records are kept and the local recorder is
    // not left on the tap.
    link.tap().addListener(&recorder);
    op.answers = {true};
    // No delete, so only the eight speed frames and their opens are recorded.
    const FactoryResetResult result = applyFactoryReset(context, request(false, 3));
    link.tap().removeListener(&recorder);
    ASSERT_EQ(result.outcome, SendOutcome::Sent);

    // The log and the monitor can tell which speed each of the eight frames went at.
    QStringList expected;
    // For each speed, the open event comes before the frame sent at that speed.
    for (const QString& speed : PortChoice::speedEntries())
        expected << QStringLiteral("打开串口 %1,N,8,1").arg(speed) << QStringLiteral("→ 5A5BFF177703");
    EXPECT_EQ(recorder.lines, expected);
}

// With no speed chosen, the sweep is skipped. The delete goes at the current 115200 setting after
// the 1000 ms pause, and BTL.TXT is not written because the speed did not change.
TEST_F(FactoryResetTest, TheDeleteAloneGoesOutAtTheCurrentSpeedOneSecondLater) {
    op.answers = {true};
    const qint64 start = clock.nowMs();
    const FactoryResetResult result = applyFactoryReset(context, request(true));
    EXPECT_EQ(result.outcome, SendOutcome::Sent);
    EXPECT_TRUE(result.closeDialog);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].bytes, hex(kDeleteBoot));
    EXPECT_EQ(sent[0].settings, "115200,N,8,1");
    EXPECT_GE(sent[0].atMs - start, 1000);
    EXPECT_FALSE(saveFile("BTL.TXT"));
    // Both step texts still appear because this is a dialog request, even though no speed frame
    // was sent.
    EXPECT_EQ(op.statusLog, QStringList({"\r\n正在修改…", "\r\n正在删除…", ""}));
}

TEST_F(FactoryResetTest, RefusalsSendNothingAndKeepTheDialog) {
    const struct {
        const char* what;
        FactoryResetRequest request;
        bool answer;
        bool closedPort;
        SendOutcome outcome;
        // The empty string stands for "no message"; see the check at 144.
        const char* message; // "" for none
    } cases[] = {
        {"nothing chosen", request(false), true, false, SendOutcome::Refused,
         "还没有选择项，至少得选择一项！"},
        {"speed outside the list", request(false, 8), true, false, SendOutcome::Refused,
         "请从列表中选择波特率"},
        {"answered no", request(true, 3), false, false, SendOutcome::Cancelled, ""},
        {"port list at 关闭", request(true), true, true, SendOutcome::PortClosed, "串口关闭，先选择串口"},
    };
    // The shared fixture is cleared per case, so answers, messages and recorded writes do not leak
    // from one case into the next.
    for (const auto& c : cases) {
        op.clear();
        sent.clear();
        op.answers = {c.answer};
        // Entry 0 of the port list is the closed entry named in the last case. Entry 1 is a real
        // port.
        ports.showPort(c.closedPort ? 0 : 1);
        const FactoryResetResult result = applyFactoryReset(context, c.request);
        EXPECT_EQ(result.outcome, c.outcome) << c.what;
        EXPECT_FALSE(result.closeDialog) << c.what;
        EXPECT_TRUE(sent.isEmpty()) << c.what;
        // No refusal opens the port at all.
        EXPECT_EQ(port.openCount(), 0) << c.what;
        EXPECT_EQ(op.messageTexts(), *c.message ? QStringList{c.message} : QStringList()) << c.what;
        EXPECT_FALSE(op.statusVisible) << c.what;
        // The port setting stays at the default 115200, whichever refusal happened.
        EXPECT_EQ(ports.settings(), "115200,N,8,1") << c.what;
    }
}

// `framesBeforeFailure` arms an open failure once that many frames have gone out. For "third
// speed" (2), frames go out at speeds[0] and speeds[1], then reopening at speeds[2] fails. A value
// of 0 means the very first open fails.
TEST_F(FactoryResetTest, AFailedOpenStopsTheResetKeepsTheSpeedAndStoresNothing) {
    const struct {
        const char* what;
        FactoryResetRequest request;
        int framesBeforeFailure; // the open after this many frames fails
    } cases[] = {
        {"third speed", request(true, 3), 2},
        {"first speed", request(false, 0), 0},
        {"the delete", request(true), 0},
    };
    for (const auto& c : cases) {
        // A fresh fixture for each case gives a clean open count, store and port state. The shared
        // `sent` hook is not involved.
        LinkFixture fresh;
        QList<QByteArray> writes;
        fresh.port.onWrite([&](const QByteArray& bytes, FakeSerialPort& p) {
            writes.append(bytes);
            if (writes.size() == c.framesBeforeFailure)
                p.failNextOpen(PortFailure::kPortInUse);
        });
        // The write hook cannot arm a failure before any write, so the zero case arms it up front.
        if (c.framesBeforeFailure == 0)
            fresh.port.failNextOpen(PortFailure::kPortInUse);
        fresh.op.answers = {true};
        const FactoryResetResult result = applyFactoryReset(fresh.context, c.request);
        EXPECT_EQ(result.outcome, SendOutcome::Refused) << c.what;
        // Unlike the refusals above, a failed open closes the dialog even though the outcome is
        // Refused.
        EXPECT_TRUE(result.closeDialog) << c.what;
        EXPECT_EQ(writes.size(), c.framesBeforeFailure) << c.what;
        EXPECT_EQ(fresh.op.messages.size(), 1) << c.what;
        EXPECT_EQ(fresh.ports.settings(), "115200,N,8,1") << c.what;
        // The old speed index is kept and nothing is stored, even when some speed frames were
        // already sent.
        EXPECT_EQ(fresh.ports.speedIndex(), PortChoice::kDefaultSpeedIndex) << c.what;
        EXPECT_FALSE(fresh.saveFile("BTL.TXT")) << c.what;
        EXPECT_FALSE(fresh.op.statusVisible) << c.what;
        EXPECT_FALSE(fresh.port.isOpen()) << c.what;
    }
}

TEST_F(FactoryResetTest, AddressSeventeenIsWrittenAfterYes) {
    op.answers = {true};
    // Passed by non-const reference. The later test shows that writeBaseAddress resets it to "0"
    // on a refused value.
    QString box = "17";
    EXPECT_EQ(writeBaseAddress(context, box), SendOutcome::Sent);
    ASSERT_EQ(sent.size(), 1);
    // 5A 5B header, FF every device, 11 WriteDeviceAddress, 00, 11 = 17.
    EXPECT_EQ(sent[0].bytes, hex("5A5B FF 11 00 11"));
    // On success, the main window's address box takes the written value.
    EXPECT_EQ(addressing.addressBox(), "17");
    EXPECT_FALSE(port.isOpen());
    ASSERT_EQ(op.questions.size(), 1);
    EXPECT_EQ(op.questions[0].text, "向设备写入地址码时不能有多台设备连接\r\n\r\n确认只有单台设备连接吗？");
    EXPECT_EQ(op.questions[0].title, "向设备写入地址码");
    EXPECT_TRUE(op.questions[0].systemModal);

    // "No": nothing sent, the main window's box stays.
    op.clear();
    sent.clear();
    addressing.setAddressBox("3");
    op.answers = {false};
    EXPECT_EQ(writeBaseAddress(context, box), SendOutcome::Cancelled);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(addressing.addressBox(), "3");
}

// Both checks share one rule: whole decimal numbers from 0 to 62. "2.0" passes but "1.5" does not.
// "63" and above get the range message, while a minus sign or a non-number gets the format
// message.
TEST_F(FactoryResetTest, TheAddressBoxTakesWholeNumbersUpToSixtyTwo) {
    const struct {
        const char* text;
        const char* message; // "" when it passes
    } cases[] = {
        {"0", ""},
        {"62", ""},
        {"5", ""},
        {"63", "数值不能大于62"},
        {"1000", "数值不能大于62"},
        {"", "数值必须为0-62的十进制数"},
        {"x", "数值必须为0-62的十进制数"},
        {"1.5", "数值必须为0-62的十进制数"},
        {"2.0", ""},
        {"-1", "数值必须为0-62的十进制数"},
        {"-", "数值必须为0-62的十进制数"},
    };
    for (const auto& c : cases) {
        // A case passes exactly when its expected message is empty.
        const bool passes = *c.message == '\0';
        const FieldCheck typing = checkWhileTyping(FieldId::BaseAddress, c.text);
        EXPECT_EQ(typing.passed, passes) << c.text;
        EXPECT_EQ(typing.message, QString::fromUtf8(c.message)) << c.text;
        // A value that fails is replaced in the field by "0". A value that passes is shown as
        // typed.
        EXPECT_EQ(typing.shown, passes ? QString::fromUtf8(c.text) : QString("0")) << c.text;

        // The write checks again and refuses before asking.
        op.clear();
        sent.clear();
        op.answers = {true};
        QString box = c.text;
        // Runs the same text through the write path. A bad value is refused before the question is
        // asked, so nothing is sent.
        const SendOutcome outcome = writeBaseAddress(context, box);
        EXPECT_EQ(outcome, passes ? SendOutcome::Sent : SendOutcome::Refused) << c.text;
        EXPECT_EQ(sent.size(), passes ? 1 : 0) << c.text;
        EXPECT_EQ(op.questions.size(), passes ? 1 : 0) << c.text;
        if (!passes) {
            EXPECT_EQ(op.messageTexts(), QStringList{QString::fromUtf8(c.message)}) << c.text;
            // The refused box is reset to "0", matching what the typing check shows.
            EXPECT_EQ(box, "0") << c.text;
        }
    }
}

// The third request member set true means the reset runs outside the dialog. The status log then
// lists only the steps that actually run, and the result's `done` text sums up what was done.
TEST_F(FactoryResetTest, OutsideTheDialogOnlyTheStepsThatRunAreShownAndTheEndSaysWhatWasDone) {
    const struct {
        const char* what;
        FactoryResetRequest request;
        QStringList statusLog;
        const char* question; // how it starts
        int frames;
        const char* done;
    } cases[] = {
        {"delete alone",
         {true, std::nullopt, true},
         {"\r\n正在删除…", ""},
         "将删除所有连接设备的开机字幕",
         1,
         "已删除所有连接设备的开机字幕"},
        {"speed alone",
         {false, 3, true},
         {"\r\n正在修改…", ""},
         "警告：在这里修改波特率",
         8,
         "已把所有连接设备的通信波特率改为9600"},
        {"both",
         {true, 3, true},
         {"\r\n正在修改…", "\r\n正在删除…", ""},
         "警告：在这里修改波特率",
         9,
         "已把所有连接设备的通信波特率改为9600，已删除所有连接设备的开机字幕"},
    };
    for (const auto& c : cases) {
        // A fresh fixture per case, so the frame count and the last-frame time start clean.
        LinkFixture fresh;
        int frames = 0;
        qint64 lastFrameAt = 0;
        fresh.port.onWrite([&](const QByteArray&, FakeSerialPort& p) {
            ++frames;
            lastFrameAt = p.clock().nowMs();
        });
        fresh.op.answers = {true};
        const FactoryResetResult result = applyFactoryReset(fresh.context, c.request);
        EXPECT_EQ(result.outcome, SendOutcome::Sent) << c.what;
        EXPECT_EQ(frames, c.frames) << c.what;
        EXPECT_EQ(fresh.op.statusLog, c.statusLog) << c.what;
        ASSERT_EQ(fresh.op.questions.size(), 1) << c.what;
        EXPECT_TRUE(fresh.op.questions[0].text.startsWith(QString::fromUtf8(c.question))) << c.what;
        // When both steps ran, the two parts of `done` are joined with a full-width comma, speed
        // first.
        EXPECT_EQ(result.done, QString::fromUtf8(c.done)) << c.what;
        // No second of "正在删除…" when nothing is deleted.
        if (!c.request.deleteBootCaptions) {
            // Without a delete, the run ends less than 3000 ms after the last frame, so the 1000
            // ms pause for the delete step is skipped outside the dialog.
            EXPECT_LT(fresh.clock.nowMs() - lastFrameAt, 2000 + 1000) << c.what;
        }
    }
    // The dialog keeps its texts, and the result still says what was done.
    op.answers = {true};
    // Inside the dialog, both status texts appear even with no delete, yet `done` names only the
    // speed change.
    const FactoryResetResult dialog = applyFactoryReset(context, request(false, 3));
    EXPECT_EQ(op.statusLog, QStringList({"\r\n正在修改…", "\r\n正在删除…", ""}));
    EXPECT_EQ(dialog.done, "已把所有连接设备的通信波特率改为9600");
}

TEST_F(FactoryResetTest, ASpeedThatCannotBeStoredEndsAsRefused) {
    for (const bool deleteBoot : {false, true}) {
        LinkFixture fresh;
        // "BTL.TXT" is a folder: the new speed cannot replace it.
        ASSERT_TRUE(QDir(fresh.store.saveFolder()).mkpath(QStringLiteral("BTL.TXT")));
        int frames = 0;
        fresh.port.onWrite([&](const QByteArray&, FakeSerialPort&) { ++frames; });
        fresh.op.answers = {true};
        const FactoryResetResult result = applyFactoryReset(fresh.context, request(deleteBoot, 3));
        // The speed is saved only after sending, so all frames go out and the run then ends
        // Refused with an empty `done`.
        EXPECT_EQ(result.outcome, SendOutcome::Refused) << deleteBoot;
        EXPECT_TRUE(result.done.isEmpty()) << deleteBoot;
        EXPECT_EQ(frames, deleteBoot ? 9 : 8) << deleteBoot;
        EXPECT_EQ(fresh.op.messages.size(), 1) << deleteBoot; // the store names the file it could not write
    }
}
