// What a station leaves in its settings folder: the defaults it held, and the expected display's
// state, unless it is read-only.
#include "device/simport.h"
#include "device/virtualline.h"
#include "edges/clock.h"
#include "expected/expecteddisplay.h"
#include "link/portchoice.h"
#include "station/requestoperator.h"
#include "station/station.h"
#include "support/guiapplication.h"
#include "support/linkfixture.h"
#include "text/messagesend.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace cdesk::test {
namespace {

TEST(StationSave, HeldDefaultsAndTheModelAreWrittenAtTheEndUnlessReadOnly) {
    ensureGuiApplication();
    clearPortEnvironment();
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly);
        QTemporaryDir dir;
        VirtualClock clock;
        RequestOperator op(true);
        StationOptions options;
        options.log = false;
        options.readOnly = readOnly;
        options.holdDefaults = true;
        options.port = QStringLiteral("sim:");
        Station station(nullptr, clock, op, dir.path(),
                        device::virtualLineParts(std::make_shared<device::SimLines>()), std::move(options));
        station.restore();
        // A fresh folder's port and speed files wait for the end of the run.
        const QString portFile = station.store().pathOf(QStringLiteral("COM.TXT"));
        EXPECT_FALSE(QFile::exists(portFile));

        MessageSendRequest request;
        request.text = QStringLiteral("欢迎");
        ASSERT_EQ(sendMessageText(station.context(), request).outcome, SendOutcome::Sent)
            << op.messageTexts().join(u'\n').toStdString();
        EXPECT_TRUE(station.save());
        EXPECT_EQ(QFile::exists(portFile), !readOnly);
        EXPECT_EQ(QFile::exists(
                      station.store().pathOf(ExpectedDisplay::kStateFile, SettingsStore::Folder::Program)),
                  !readOnly);
    }
}

} // namespace
} // namespace cdesk::test
