// A request nobody watches: its "confirmed" flag answers the operation's question, and every
// message and status text is kept in order for the request's result.
#include "maintenance/factoryreset.h"
#include "station/requestoperator.h"
#include "station/station.h"
#include "support/fakeserialport.h"
#include "support/linkfixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace cdesk;
using namespace cdesk::test;

TEST(RequestOperator, TheConfirmedFlagAnswersAndEverythingShownIsKeptInOrder) {
    clearPortEnvironment();
    for (const bool confirmed : {false, true}) {
        SCOPED_TRACE(confirmed);
        QTemporaryDir dir;
        VirtualClock clock;
        FakeSerialPort port{clock};
        RequestOperator op(confirmed);
        Station station(&port, clock, op, dir.path(), {}, LinkFixture::quietOptions());
        station.store().ensureSaveFolder();

        // Deleting the boot captions alone asks once, then shows its steps.
        const FactoryResetResult result = applyFactoryReset(station.context(), {true, std::nullopt, true});
        EXPECT_EQ(result.outcome, confirmed ? SendOutcome::Sent : SendOutcome::Cancelled);
        EXPECT_EQ(port.written().isEmpty(), !confirmed);

        ASSERT_FALSE(op.entries().isEmpty());
        const RequestOperator::Entry& question = op.entries().first();
        EXPECT_EQ(question.kind, RequestOperator::Entry::Kind::Question);
        EXPECT_EQ(question.answer, confirmed);
        QStringList shown;
        for (const RequestOperator::Entry& entry : op.entries().mid(1))
            shown.append(entry.text);
        EXPECT_EQ(shown, confirmed ? QStringList{QStringLiteral("正在删除…")} : QStringList());
    }
}
