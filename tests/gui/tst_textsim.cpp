// The window's scroll and static text sends, over the system port, reach the boxes of captionsim.
#include "edges/clock.h"
#include "gui/mainwindow.h"
#include "gui/text/sendpanel.h"
#include "link/portchoice.h"
#include "link/seriallink.h"
#include "link/systemport.h"
#include "settings/settingsstore.h"
#include "stationwindow.h"
#include "support/programs.h"
#include "support/recordingoperator.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace cdesk;

namespace {

using test::firstChannel;

// Reads the scroll box text of the first channel from captionsim's state file; a missing key gives
// an empty string, so the polling comparisons below keep retrying until the simulator has written
// it.
QString scrollText(const QString& statePath) {
    return firstChannel(statePath).value("scroll").toObject().value("text").toString();
}

// The static box nests its text one level deeper than the scroll box: static.text is an object
// that holds both the text and, as checked further down, its font.
QString staticText(const QString& statePath) {
    return firstChannel(statePath)
        .value("static")
        .toObject()
        .value("text")
        .toObject()
        .value("text")
        .toString();
}

} // namespace

class TextSimTest : public QObject {
    Q_OBJECT
private slots:
    void windowSendsReachTheLine();
};

void TextSimTest::windowSendsReachTheLine() {
    if (!QFileInfo::exists(test::programPath(QStringLiteral("captionsim"))))
        QSKIP("captionsim is not built");
    QTemporaryDir dir;
    const QString state = dir.filePath(QStringLiteral("state.json"));
    // captionsim opens a pseudo-terminal and writes its state into the temporary folder; the path
    // it reports is the line the window is given for this run.
    test::SimulatorProcess sim({"--pty", "--state", state});
    const QString slave = sim.where;
    QVERIFY2(slave.startsWith(QStringLiteral("/dev/pts/")), qPrintable(slave));

    // The stored port is "关闭", so start-up opens nothing; the line is chosen for this run.
    VirtualClock clock;
    test::RecordingOperator op;
    SettingsStore store(dir.path(), &op);
    store.ensureSaveFolder();
    store.writeWhole(QStringLiteral("COM.TXT"), QStringLiteral("0"));
    test::StationWindow window(nullptr, clock, op, dir.path());
    window.startUp();
    window.ports().usePortForThisRun(slave);

    auto* box = window.findChild<QPlainTextEdit*>(QStringLiteral("RichTextBox1_0"));
    auto* refresh = window.findChild<QPushButton*>(QStringLiteral("Command25_0"));
    QVERIFY(box && refresh);
    box->setPlainText(QStringLiteral("Hi 你好"));
    refresh->click();
    // Polled because the simulator updates its state file on its own time; the Latin letters and
    // the space arrive as full-width characters.
    QTRY_COMPARE(scrollText(state), QStringLiteral("Ｈｉ　你好"));

    window.sendModeMenu()->actions().at(3)->trigger(); // "静止—小号字"
    box->setPlainText(QStringLiteral("AB\nC"));
    refresh->click();
    QTRY_COMPARE(staticText(state), QStringLiteral("ＡＢ\nＣ"));
    // The small static mode stores font 1.
    QCOMPARE(firstChannel(state).value("static").toObject().value("text").toObject().value("font").toInt(),
             1);
    // Any warning the window raised during either send fails the test and prints the warning
    // texts.
    QVERIFY2(op.messages.isEmpty(), qPrintable(op.messageTexts().join(u'\n')));
}

QTEST_MAIN(TextSimTest)
#include "tst_textsim.moc"
