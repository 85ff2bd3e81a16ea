// The window's view of the line on the virtual line in the process ("sim:"): the monitor's rows,
// the traffic log and its switch, and the expected display, kept across a restart.
#include "device/expectedline.h"
#include "device/framedecoder.h"
#include "device/simport.h"
#include "device/virtualline.h"
#include "edges/clock.h"
#include "expected/expecteddisplay.h"
#include "gui/mainwindow.h"
#include "gui/monitor/expectedwindow.h"
#include "gui/monitor/linemonitormodel.h"
#include "gui/monitor/linemonitorwindow.h"
#include "link/portchoice.h"
#include "link/systemport.h"
#include "records/trafficlog.h"
#include "settings/settingsstore.h"
#include "stationwindow.h"
#include "support/recordingoperator.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace cdesk;

namespace {

// A window over the system port with "sim:" on the virtual clock, in a settings folder that
// outlives it.
struct SimWindow {
    explicit SimWindow(const QString& folder, bool onSim)
        : store(folder, &op) {
        store.ensureSaveFolder();
        store.writeWhole(QStringLiteral("COM.TXT"), QStringLiteral("0"));
        window = std::make_unique<test::StationWindow>(nullptr, clock, op, folder,
                                                       device::virtualLineParts(lines));
        window->startUp();
        if (onSim)
            window->ports().usePortForThisRun(QStringLiteral("sim:"));
    }

    void sendScroll(const QString& text) const {
        window->findChild<QPlainTextEdit*>(QStringLiteral("RichTextBox1_0"))->setPlainText(text);
        window->findChild<QPushButton*>(QStringLiteral("Command25_0"))->click();
    }
    QStringList monitorTexts() const {
        LineMonitorModel& model = *window->lineMonitor()->model();
        model.flush();
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row)
            texts.append(model.index(row, LineMonitorModel::TextColumn).data().toString());
        return texts;
    }
    QString logText() const {
        QFile file(QDir(store.programFolder())
                       .filePath(QStringLiteral("logs/") + lineLogFileName(localDate(clock.wallMs()))));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    VirtualClock clock;
    std::shared_ptr<device::SimLines> lines = std::make_shared<device::SimLines>();
    test::RecordingOperator op;
    SettingsStore store;
    std::unique_ptr<MainWindow> window;
};

} // namespace

class LineSimTest : public QObject {
    Q_OBJECT

private slots:

    void theWindowsSendsAreMonitoredLoggedAndExpected() {
        QTemporaryDir dir;
        QImage sent;
        {
            SimWindow desk(dir.path(), true);
            desk.sendScroll(QStringLiteral("欢迎光临"));

            const QStringList rows = desk.monitorTexts();
            QVERIFY2(rows.filter(QStringLiteral("打开串口")).size() == 1, qPrintable(rows.join('\n')));
            QVERIFY2(rows.filter(QStringLiteral("4字：欢迎光临")).size() == 1, qPrintable(rows.join('\n')));
            QVERIFY2(desk.logText().contains(QStringLiteral("4字：欢迎光临")), qPrintable(desk.logText()));

            // The expected display of address 0 is the line's own picture.
            desk.window->serviceButton()->click();
            desk.window->expectedButton()->click();
            ExpectedWindow* expected = desk.window->expectedWindow();
            QVERIFY(expected && expected->isVisible());
            expected->setAddress(0);
            expected->refresh();
            sent = desk.lines->line(QStringLiteral("sim:"))->render(0);
            QVERIFY(!sent.isNull());
            QCOMPARE(expected->picture(), sent);
            QCOMPARE(desk.window->expectedDisplay()->picture(0), sent); // the model agrees

            // The log's switch: stored, and nothing more is logged while it is off.
            QCheckBox* logBox = desk.window->lineMonitor()->logCheck();
            QVERIFY(logBox->isChecked());
            logBox->click();
            QCOMPARE(desk.store.readFirstLine(QStringLiteral("LineLog.TXT")), QStringLiteral("0"));
            const QString logged = desk.logText();
            desk.sendScroll(QStringLiteral("再见"));
            QCOMPARE(desk.logText(), logged);
            QVERIFY(desk.monitorTexts().filter(QStringLiteral("2字：再见")).size() == 1);
            sent = desk.lines->line(QStringLiteral("sim:"))->render(0);

            desk.window->close();
            QVERIFY(QFile::exists(dir.filePath(ExpectedDisplay::kStateFile)));
        }

        // After a restart on a closed port, the model still shows what was last sent; the log
        // stays off.
        SimWindow again(dir.path(), false);
        QCOMPARE(again.window->expectedDisplay()->picture(0), sent);
        QVERIFY(!again.window->lineMonitor()->logCheck()->isChecked());
        QVERIFY(!again.window->trafficLog().isEnabled());
    }

    void aLogThatCannotBeWrittenIsToldOnceAndTheSendGoesOn() {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("logs"))); // a file where the folder should be
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        SimWindow desk(dir.path(), true);

        desk.sendScroll(QStringLiteral("甲"));
        desk.sendScroll(QStringLiteral("乙"));
        QCOMPARE(desk.lines->line(QStringLiteral("sim:"))->channel(0)->scrollCodes.size(), 2);
        QVERIFY(desk.op.messages.isEmpty()); // nothing that waits for the operator
        const QString notice = desk.window->lineMonitor()->noticeLabel()->text();
        QVERIFY2(notice.startsWith(QStringLiteral("无法写入线路日志")), qPrintable(notice));
        QVERIFY(desk.window->trafficLog().hasFailed());
        QCOMPARE(desk.window->findChildren<QMessageBox*>().size(), 1);
    }
};

QTEST_MAIN(LineSimTest)
#include "tst_linesim.moc"
