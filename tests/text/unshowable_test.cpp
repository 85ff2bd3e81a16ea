/*
 * Checks that every text send that goes out in device codes (scroll, scroll as boot text, static
 * text and boot scroll) names the characters the devices cannot show before anything reaches the
 * port, and then follows UnshowablePolicy. Ask puts a question and sends only on yes, Warn shows
 * the notice and sends, and Refuse shows the notice and sends nothing. A text with no such
 * characters produces no question or message and the same bytes under all three policies.
 */
#include "support/linkfixture.h"
#include "support/qtprinters.h"
#include "text/bootscroll.h"
#include "text/messagesend.h"
#include "text/sendmode.h"

#include <gtest/gtest.h>

#include <functional>

using namespace cdesk;
using namespace cdesk::test;

namespace {

// The emoji appears twice but is named once in the notice; ü is left out of the notice, so the
// devices can show it.
const QString kText = QStringLiteral("emoji \U0001F600 ok ü € \U0001F600");
const QString kNotice = QStringLiteral("以下字符设备无法显示，将显示为？：\U0001F600 €");

// One text send of each kind that goes out in the device codes.
struct Kind {
    const char* name;
    std::function<bool(DeviceContext&, const QString&, UnshowablePolicy)> send;
};

// Returns true only for SendOutcome::Sent, so a refusal and a "No" answer both give false.
bool sendMessage(DeviceContext& ctx, const QString& text, UnshowablePolicy policy, int mode, bool boot) {
    MessageSendRequest request;
    request.sendMode = mode;
    request.text = text;
    request.bootBox = boot;
    request.unshowable = policy;
    return sendMessageText(ctx, request).outcome == SendOutcome::Sent;
}

const Kind kKinds[] = {
    {"scroll", [](auto& ctx, auto& text,
                  auto policy) { return sendMessage(ctx, text, policy, sendmode::kScrollLarge, false); }},
    {"scroll as boot",
     [](auto& ctx, auto& text, auto policy) {
         return sendMessage(ctx, text, policy, sendmode::kScrollSmall, true);
     }},
    {"static text",
     [](auto& ctx, auto& text, auto policy) {
         return sendMessage(ctx, text, policy, sendmode::kStaticLarge, false);
     }},
    {"boot scroll",
     [](auto& ctx, auto& text, auto policy) {
         // Boot scroll goes through saveBootScroll rather than sendMessageText, but takes the same
         // policy.
         BootScrollRequest request{text, 0, 0};
         request.unshowable = policy;
         return saveBootScroll(ctx, request) == SendOutcome::Sent;
     }},
};

} // namespace

// Before anything goes out, the characters shown as "？" are named: the window's question
// (No sends nothing), the command line's warning, or its strict refusal.
TEST(Unshowable, EveryTextSendNamesTheCharactersFirst) {
    const struct {
        const char* name;
        UnshowablePolicy policy;
        QList<bool> answers;
        bool sent;
        QStringList questions;
        QStringList messages;
    } cases[] = {
        {"ask, no", UnshowablePolicy::Ask, {false}, false, {kNotice + "。仍然发送吗？"}, {}},
        {"ask, yes", UnshowablePolicy::Ask, {true}, true, {kNotice + "。仍然发送吗？"}, {}},
        {"warn", UnshowablePolicy::Warn, {}, true, {}, {kNotice}},
        {"refuse", UnshowablePolicy::Refuse, {}, false, {}, {kNotice + "。未发送"}},
    };
    for (const Kind& kind : kKinds) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ", " + c.name);
            // A fresh fixture for every pairing, so no port or operator records carry over from
            // one case to the next.
            LinkFixture fx;
            // The queued answers are used by the Ask question; the other policies ask nothing.
            fx.op.answers = c.answers;
            EXPECT_EQ(kind.send(fx.context, kText, c.policy), c.sent);
            QStringList questions;
            for (const auto& q : fx.op.questions) {
                questions.append(q.text);
                EXPECT_EQ(q.icon, Operator::Icon::Question);
            }
            EXPECT_EQ(questions, c.questions);
            EXPECT_EQ(fx.op.messageTexts(), c.messages);
            // Nothing at all reaches the port before the answer, and nothing after a refusal.
            EXPECT_EQ(fx.port.writes().isEmpty(), !c.sent);
            if (!c.sent) {
                EXPECT_TRUE(fx.port.events().isEmpty());
            }
        }
    }
}

// A text the devices can show goes out as before, without a word, whatever the policy.
TEST(Unshowable, ShowableTextSendsTheSameBytesUnderEveryPolicy) {
    for (const Kind& kind : kKinds) {
        // Filled from the first policy's written blocks; the later policies must match them byte
        // for byte.
        QList<QByteArray> reference;
        for (const auto policy : {UnshowablePolicy::Ask, UnshowablePolicy::Warn, UnshowablePolicy::Refuse}) {
            SCOPED_TRACE(kind.name);
            LinkFixture fx;
            // The full-width and ASCII question marks and ü count as showable, so no notice is
            // produced.
            EXPECT_TRUE(kind.send(fx.context, QStringLiteral("你好 ü ？? ok"), policy));
            EXPECT_TRUE(fx.op.questions.isEmpty());
            EXPECT_TRUE(fx.op.messages.isEmpty());
            if (reference.isEmpty())
                reference = fx.port.writtenBlocks();
            else
                EXPECT_EQ(fx.port.writtenBlocks(), reference);
        }
        // Guards against every policy writing nothing and matching trivially.
        EXPECT_FALSE(reference.isEmpty());
    }
}
