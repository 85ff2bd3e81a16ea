// The line monitor on the fake port: rows for sends, answers, time-outs and port failures from
// the real link, the row cap, the address filter, pause, clear, copy, the hex on demand and the
// log box.
#include "device/framedecoder.h"
#include "gui/monitor/linemonitormodel.h"
#include "gui/monitor/linemonitorwindow.h"
#include "link/portfailure.h"
#include "support/linkfixture.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QClipboard>
#include <QColor>
#include <QDateTime>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>
#include <ctime>

using namespace cdesk;
using Model = LineMonitorModel;

namespace {

// 2026-12-16 12:34:56.789 UTC, shown in the local time of the tests (UTC+8).
const qint64 kWallMs = QDateTime(QDate(2026, 12, 16), QTime(12, 34, 56, 789), Qt::UTC).toMSecsSinceEpoch();

// Builds a record that bypasses the link, always on port "COM1", which is what the port column and
// the copied rows are checked against; the addresses and bytes default to empty, which is how
// event rows such as "open" and "failure" are made.
LineRecord record(LineRecord::Kind kind, const QString& text, const QList<int>& addresses = {},
                  const QByteArray& bytes = {}) {
    LineRecord r;
    r.kind = kind;
    r.port = QStringLiteral("COM1");
    r.text = text;
    r.addresses = addresses;
    r.bytes = bytes;
    return r;
}

// Fixture for one monitor window on the fixture's link, fake port and clock; the rows it checks
// come either from real link traffic or from records fed straight to the model through add.
struct Monitor : test::LinkFixture {
    Monitor() {
        // The constructor body runs after the window and model members below are built; it gives
        // the tap a factory that makes a device::FrameDecoder.
        link.tap().setDescriberFactory([] { return std::make_unique<device::FrameDecoder>(); });
    }
    // The window starts listening to the tap when it is built, shown or not, so traffic from the
    // link becomes pending rows from then on.
    LineMonitorWindow window{link.tap()};
    // Bound after the window because it is declared after it; the reference lives only as long as
    // the window.
    Model& model = *window.model();

    // Records added here wait as pending rows until flush, so each test calls shownNow before it
    // reads the view.
    void add(const LineRecord& r) { model.lineRecord(r); }
    // What the batch timer would do.
    void shownNow() { model.flush(); }
    // Counts the rows of the filter proxy, so the address box applies, whereas model.rowCount
    // counts every kept row.
    int shown() const { return window.filter()->rowCount(); }
    QString cell(int row, int column) const { return window.filter()->index(row, column).data().toString(); }
    QStringList shownTexts() const {
        QStringList texts;
        for (int row = 0; row < shown(); ++row)
            texts.append(cell(row, Model::TextColumn));
        return texts;
    }
    // Rows are indexes of the filtered view; each is selected as a whole row, and the current
    // index moves to the last listed row without changing the selection. rows must not be empty,
    // since last() is called on it.
    void select(const QList<int>& rows) {
        QItemSelectionModel* selection = window.table()->selectionModel();
        selection->clearSelection();
        for (int row : rows)
            selection->select(window.filter()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selection->setCurrentIndex(window.filter()->index(rows.last(), 0), QItemSelectionModel::NoUpdate);
    }
};

} // namespace

class LineMonitorTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // POSIX "CST-8" means UTC+8; after tzset the time column shows local time, so kWallMs,
        // 12:34:56.789 UTC, reads as 20:34:56.789.
        qputenv("TZ", "CST-8");
        tzset();
    }

    // Expected rows in order: opening the port (·), the request (→), its time-out (!), the
    // 5000-byte block (→), the second request (→) and its answer (←); the block counts as one row
    // however many port writes it takes.
    void sendsAnswersAndTimeOutsAreRowsOfTheirOwn() {
        Monitor m;
        QAbstractItemModelTester tester(&m.model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.clock.setWallMs(kWallMs);
        // The time-out row that follows this request is expected to carry the address list {7}.
        const QByteArray request = QByteArray::fromHex("5A5B0784FE");
        QVERIFY(m.link.openPort());
        QVERIFY(m.link.sendBytes(request));
        // Nothing is scheduled on the fake port yet, so the three-byte read waits out its 100 ms
        // and fails.
        QVERIFY(!m.link.readReplyBytes(3, 100)); // nobody answers
        const QByteArray block(5000, '\x11');
        QVERIFY(m.link.sendBytes(block));
        QVERIFY(m.port.writes().size() > 50);
        // The answer is due 1 ms after the clock's current time, so the next read gets it within
        // its 100 ms.
        m.port.replyAt(m.clock.nowMs() + 1, QByteArray::fromHex("000400"));
        QVERIFY(m.link.sendBytes(request));
        QVERIFY(m.link.readReplyBytes(3, 100));
        // Rows come in batches: nothing reaches the view until the model is flushed.
        QCOMPARE(m.shown(), 0); // the batch is on its way
        m.shownNow();

        QCOMPARE(m.shown(), 6);
        const QStringList directions = {QStringLiteral("·"), QStringLiteral("→"), QStringLiteral("!"),
                                        QStringLiteral("→"), QStringLiteral("→"), QStringLiteral("←")};
        // The note and the time-out have no byte count, so their size cells are empty.
        const QStringList sizes = {QString(), "5", QString(), "5000", "5", "3"};
        for (int row = 0; row < 6; ++row) {
            QCOMPARE(m.cell(row, Model::DirectionColumn), directions[row]);
            QCOMPARE(m.cell(row, Model::SizeColumn), sizes[row]);
            QCOMPARE(m.cell(row, Model::PortColumn), QStringLiteral("COM1"));
        }
        QCOMPARE(m.cell(0, Model::TextColumn), QStringLiteral("打开串口 115200,N,8,1"));
        QCOMPARE(m.cell(0, Model::TimeColumn), QStringLiteral("20:34:56.789"));
        QVERIFY2(m.cell(1, Model::TextColumn).startsWith(QStringLiteral("读取状态报告")),
                 qPrintable(m.cell(1, Model::TextColumn)));
        QVERIFY(m.cell(2, Model::TextColumn).startsWith(QStringLiteral("Err")));
        QCOMPARE(m.window.filter()->index(2, 0).data(Model::AddressesRole).value<QList<int>>(),
                 QList<int>{7});
        QCOMPARE(m.window.filter()->index(3, 0).data(Model::BytesRole).toByteArray(), block);

        // The time-out stands out; a send does not; the note of the opening is greyed.
        const auto colour = [&](int row) {
            // Reads the foreground of column 1: invalid means the default colour, which is what a
            // plain send gets.
            return m.window.filter()->index(row, 1).data(Qt::ForegroundRole);
        };
        QVERIFY(m.window.filter()->index(2, 0).data(Model::FailureRole).toBool());
        QVERIFY(colour(2).value<QColor>().red() > 150);
        QVERIFY(!colour(1).isValid());
        QVERIFY(colour(0).isValid() && colour(0) != colour(2));

        // Times follow the link's clock.
        const qint64 answered = m.clock.wallMs();
        QCOMPARE(m.cell(5, Model::TimeColumn), QDateTime::fromMSecsSinceEpoch(answered, QTimeZone(8 * 3600))
                                                   .toString(QStringLiteral("hh:mm:ss.zzz")));
    }

    // Expected rows: the failed open (!), the open that works (·), the send (→) and the close that
    // cannot drain (!); each failure row also gives one operator message, with the same text.
    void portFailuresAreRowsThatStandOut() {
        Monitor m;
        m.port.failNextOpen(PortFailure::kPortInUse);
        QVERIFY(!m.link.openPort());
        // Bytes that never leave: the drain time-out when the port closes.
        QVERIFY(m.link.openPort());
        QVERIFY(m.link.sendBytes(QByteArray::fromHex("5A5BFF16")));
        // Output stays stuck on the fake port, so the bytes cannot drain and closePort reports
        // failure.
        m.port.setStuckOutput(100);
        QVERIFY(!m.link.closePort());
        m.shownNow();

        QCOMPARE(m.op.messages.size(), 2);
        QCOMPARE(m.shown(), 4);
        const QStringList directions = {"!", "·", "→", "!"};
        for (int row = 0; row < 4; ++row) {
            QCOMPARE(m.cell(row, Model::DirectionColumn), directions[row]);
            QCOMPARE(m.window.filter()->index(row, 0).data(Model::FailureRole).toBool(),
                     directions[row] == "!");
        }
        QCOMPARE(m.cell(0, Model::TextColumn), m.op.messages[0].text);
        QCOMPARE(m.cell(3, Model::TextColumn), m.op.messages[1].text);
    }

    // The cap is 10000 rows: after 11234 adds the oldest 1234 go, so the view holds "1234" to
    // "11233".
    void theNewestRowsStayInOrder() {
        Monitor m;
        QAbstractItemModelTester tester(&m.model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(m.model.capacity(), 10000);
        const auto texts = [&](const QString& prefix, int first, int last) {
            QStringList list;
            for (int n = first; n <= last; ++n)
                list.append(prefix + QString::number(n));
            return list;
        };
        for (int n = 0; n < 11234; ++n)
            m.add(record(LineRecord::Kind::Sent, QString::number(n), {5}, "\x5A"));
        m.shownNow();
        QCOMPARE(m.model.rowCount(), 10000);
        QCOMPARE(m.shownTexts(), texts({}, 1234, 11233));

        // More than the cap while paused: the newest of them when it goes on.
        m.window.setPaused(true);
        for (int n = 0; n < 12000; ++n)
            m.add(record(LineRecord::Kind::Sent, "a" + QString::number(n), {5}, "\x5A"));
        m.shownNow();
        QCOMPARE(m.model.pendingCount(), 10000);
        QCOMPARE(m.cell(0, Model::TextColumn), QStringLiteral("1234"));
        // On resume the 10000 waiting rows push out all 10000 shown ones.
        m.window.setPaused(false);
        QCOMPARE(m.shownTexts(), texts("a", 2000, 11999));
        QCOMPARE(m.model.pendingCount(), 0);

        // A few more push out as many of the oldest.
        for (int n = 0; n < 3; ++n)
            m.add(record(LineRecord::Kind::Sent, "b" + QString::number(n)));
        m.shownNow();
        QCOMPARE(m.model.rowCount(), 10000);
        QCOMPARE(m.cell(0, Model::TextColumn), QStringLiteral("a2003"));
        QCOMPARE(m.cell(9999, Model::TextColumn), QStringLiteral("b2"));
    }

    void bigBlocksKeepTheirFirstBytesOnceTheBudgetIsSpent() {
        Monitor m;
        // 40 picture downloads of 1 MiB each: only the newest whole blocks fit the budget.
        const qsizetype block = 1024 * 1024;
        // Twice the budget in 1 MiB blocks plus eight more, so the budget is passed well before
        // the last block arrives.
        const int blocks = int(2 * Model::kKeptBytes / block) + 8;
        for (int n = 0; n < blocks; ++n) {
            m.add(record(LineRecord::Kind::Sent, QString::number(n), {5}, QByteArray(block, char(n))));
            // Flushing every seventh block means some rows are already shown and others still
            // pending when bytes have to be given up, so both places are trimmed.
            if (n % 7 == 0)
                m.shownNow(); // some shown, some still waiting when the budget bites
        }
        m.shownNow();
        QVERIFY(m.model.keptBytes() <= Model::kKeptBytes);
        // whole is how many full blocks the budget holds; the newest whole rows keep all their
        // bytes and every older row keeps only records::kShortHexBytes.
        const int whole = int(Model::kKeptBytes / block);
        // Checks the oldest row, the newest trimmed row, the oldest whole row and the newest row.
        for (int row : {0, blocks - whole - 1, blocks - whole, blocks - 1}) {
            const QModelIndex index = m.model.index(row, 0);
            const QByteArray kept = index.data(Model::BytesRole).toByteArray();
            // A trimmed row still reports its full size in both the size role and the size column.
            QCOMPARE(index.data(Model::SizeRole).value<qsizetype>(), block);
            QCOMPARE(m.model.index(row, Model::SizeColumn).data().toString(), QString::number(block));
            QCOMPARE(kept.size(), row < blocks - whole ? records::kShortHexBytes : block);
            // Each block is filled with char(n), so the first byte shows that a trimmed row keeps
            // its leading bytes and that the rows are still in order.
            QCOMPARE(kept.front(), char(row));
        }
        // The text of a trimmed row ends with the full byte count.
        QVERIFY(m.model.rowText(0).endsWith(QStringLiteral("（共%1字节）").arg(block)));

        // Rows leaving give their bytes back; a cleared monitor keeps nothing.
        m.window.clearButton()->click();
        QCOMPARE(m.model.keptBytes(), qsizetype(0));
        m.add(record(LineRecord::Kind::Sent, QStringLiteral("after"), {5}, QByteArray(block, 'x')));
        m.shownNow();
        QCOMPARE(m.model.index(0, 0).data(Model::BytesRole).toByteArray().size(), block);
    }

    void theViewFollowsTheNewestRowUntilScrolledUp() {
        Monitor m;
        m.window.show();
        QScrollBar* scroll = m.window.table()->verticalScrollBar();
        const auto addRows = [&](int count) {
            for (int n = 0; n < count; ++n)
                m.add(record(LineRecord::Kind::Sent, QString::number(n), {5}, "\x5A"));
            m.shownNow();
            QCoreApplication::processEvents();
        };
        addRows(200);
        QVERIFY(scroll->maximum() > 0);
        // After new rows the view is scrolled to the bottom.
        QCOMPARE(scroll->value(), scroll->maximum());
        addRows(50);
        QCOMPARE(scroll->value(), scroll->maximum());

        // Once the scroll bar is off the bottom, new rows make the range grow but leave the
        // position where it is.
        scroll->setValue(10); // the operator reads older rows
        const int maximum = scroll->maximum();
        addRows(50);
        QVERIFY(scroll->maximum() > maximum);
        QCOMPARE(scroll->value(), 10);
    }

    void filterByAddress_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("rows");
        // Rows "open" and "failure" carry no addresses and "everyone" goes to 255; those three
        // show for every address. "queue" and "timeout" carry 3, 7 and 9.
        const QStringList all = {"open", "to5", "from5", "everyone", "queue", "timeout", "failure", "to7"};
        QTest::newRow("empty") << QString() << all;
        QTest::newRow("全部") << QStringLiteral("全部") << all;
        // The box accepts "300" as typed, yet it filters nothing; an empty box and "全部" show every
        // row as well.
        QTest::newRow("out of range") << QStringLiteral("300") << all;
        QTest::newRow("5") << QStringLiteral("5")
                           << QStringList{"open", "to5", "from5", "everyone", "failure"};
        QTest::newRow("7: member of the queue")
            << QStringLiteral("7") << QStringList{"open", "everyone", "queue", "timeout", "failure", "to7"};
        QTest::newRow("9: member of the queue")
            << QStringLiteral("9") << QStringList{"open", "everyone", "queue", "timeout", "failure"};
        QTest::newRow("255: broadcasts")
            << QStringLiteral("255") << QStringList{"open", "everyone", "failure"};
        QTest::newRow("0") << QStringLiteral("0") << QStringList{"open", "everyone", "failure"};
    }

    void filterByAddress() {
        QFETCH(QString, typed);
        QFETCH(QStringList, rows);
        Monitor m;
        using K = LineRecord::Kind;
        m.add(record(K::Event, "open"));
        m.add(record(K::Sent, "to5", {5}, "\x01"));
        m.add(record(K::Received, "from5", {5}, "\x02"));
        m.add(record(K::Sent, "everyone", {255}, "\x03"));
        m.shownNow();
        // The filter holds for rows that come after it is set, too.
        m.window.addressBox()->insert(typed); // as typed: through the validator
        QCOMPARE(m.window.addressBox()->text(), typed);
        // These rows are added after the filter is set, to show that it also holds for rows that
        // arrive later.
        m.add(record(K::Sent, "queue", {3, 7, 9}, "\x04"));
        m.add(record(K::Event, "timeout", {3, 7, 9}));
        m.add(record(K::Event, "failure"));
        m.add(record(K::Sent, "to7", {7}, "\x05"));
        m.shownNow();
        QCOMPARE(m.shownTexts(), rows);

        m.window.addressBox()->clear();
        // Clearing the box shows all eight rows again.
        QCOMPARE(m.shown(), 8);
    }

    void pauseFreezesTheViewAndContinueCatchesUp() {
        Monitor m;
        QVERIFY(m.link.openPort());
        m.shownNow();
        // Opening the port alone gives one row.
        QCOMPARE(m.shown(), 1);

        QTest::mouseClick(m.window.pauseButton(), Qt::LeftButton);
        QVERIFY(m.window.isPaused());
        QCOMPARE(m.window.pauseButton()->text(), QStringLiteral("继续"));
        for (int n = 1; n <= 3; ++n)
            QVERIFY(m.link.sendBytes(QByteArray::fromHex("5A5B05A101")));
        m.shownNow();
        // While paused the sends wait, and the state label counts them ("3 条").
        QCOMPARE(m.shown(), 1);
        QVERIFY(m.window.stateLabel()->text().contains(QStringLiteral("3 条")));

        QTest::mouseClick(m.window.pauseButton(), Qt::LeftButton);
        QVERIFY(!m.window.isPaused());
        QCOMPARE(m.window.pauseButton()->text(), QStringLiteral("暂停"));
        // Resuming shows the three waiting sends after the open row and hides the state label.
        QCOMPARE(m.shown(), 4);
        QCOMPARE(m.cell(3, Model::DirectionColumn), QStringLiteral("→"));
        QVERIFY(m.window.stateLabel()->isHidden());
    }

    void clearForgetsShownAndWaitingRows() {
        Monitor m;
        QVERIFY(m.link.openPort());
        m.shownNow();
        m.window.setPaused(true);
        QVERIFY(m.link.sendBytes(QByteArray::fromHex("5A5B05A101")));
        // Clearing while paused drops the waiting send as well as the shown rows.
        QTest::mouseClick(m.window.clearButton(), Qt::LeftButton);
        QCOMPARE(m.shown(), 0);
        QCOMPARE(m.model.pendingCount(), 0);

        m.window.setPaused(false);
        QVERIFY(m.link.sendBytes(QByteArray::fromHex("5A5B05A102")));
        m.shownNow();
        QCOMPARE(m.shown(), 1);
        QCOMPARE(m.window.filter()->index(0, 0).data(Model::BytesRole).toByteArray(),
                 QByteArray::fromHex("5A5B05A102"));
    }

    void copyPutsTheSelectedRowsWithTheirHexOnTheClipboard() {
        Monitor m;
        m.window.show();
        using K = LineRecord::Kind;
        m.add(record(K::Sent, "zero", {5}, QByteArray::fromHex("5A5B05A101")));
        m.add(record(K::Sent, "one", {6}, QByteArray::fromHex("5A5B06A101")));
        m.add(record(K::Received, "two", {5}, QByteArray::fromHex("0004")));
        m.add(record(K::Event, "three", {5}));
        m.add(record(K::Sent, "four", {5}, QByteArray(100, '\xAB')));
        m.shownNow();
        // Typing 5 hides "one", which goes to address 6, so view rows 1 and 2 are "two" and
        // "three".
        QTest::keyClicks(m.window.addressBox(), "5"); // view rows 0..3 are "zero", "two", "three", "four"
        QCOMPARE(m.shown(), 4);

        // The records carry no time: 1970-01-01 00:00 UTC, 08:00 here.
        QGuiApplication::clipboard()->setText("before");
        // Selected in reverse, yet the clipboard lists them in view order. Each line holds time,
        // direction, port, text, size and hex, separated by tabs; the event has empty size and
        // hex.
        m.select({2, 1}); // "three", then "two"
        QTest::mouseClick(m.window.copyButton(), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("08:00:00.000\t←\tCOM1\ttwo\t2\t00 04\n"
                                                                      "08:00:00.000\t!\tCOM1\tthree\t\t\n"));

        // Ctrl+C in the table; a long row keeps all its bytes.
        m.select({3});
        // The key is sent to the table; the 100 bytes come out whole, not shortened as in the hex
        // column.
        QTest::keyClick(m.window.table(), Qt::Key_C, Qt::ControlModifier);
        const QStringList fields = QGuiApplication::clipboard()->text().chopped(1).split('\t');
        QCOMPARE(fields.size(), 6);
        QCOMPARE(fields[3], QStringLiteral("four"));
        // Field 5 is the hex: all 100 bytes, each "AB", joined by single spaces.
        QCOMPARE(fields[5], QStringList(100, QStringLiteral("AB")).join(' '));

        // Nothing selected: the clipboard stays.
        m.window.table()->selectionModel()->clearSelection();
        QTest::mouseClick(m.window.copyButton(), Qt::LeftButton);
        QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("\tfour\t")));
    }

    void hexIsShownOnDemandAndWholeForTheSelectedRow() {
        Monitor m;
        m.window.show();
        QByteArray block(5000, '\0');
        for (int i = 0; i < block.size(); ++i)
            block[i] = char(i % 251);
        m.add(record(LineRecord::Kind::Sent, "short", {5}, QByteArray::fromHex("5A5B05A101")));
        m.add(record(LineRecord::Kind::Sent, "block", {5}, block));
        m.shownNow();
        QTableView* table = m.window.table();
        // The hex column and the detail box start hidden, and the hex check shows or hides both.
        QVERIFY(table->isColumnHidden(Model::HexColumn));
        QVERIFY(m.window.detailBox()->isHidden());

        m.window.hexCheck()->click();
        QVERIFY(!table->isColumnHidden(Model::HexColumn));
        QVERIFY(m.window.detailBox()->isVisible());
        QCOMPARE(m.cell(0, Model::HexColumn), QStringLiteral("5A 5B 05 A1 01"));
        const QString shortened = m.cell(1, Model::HexColumn);
        // The form of the traffic log.
        QCOMPARE(shortened, records::hexText(block.left(32)) + QStringLiteral(" … （共5000字节）"));

        m.select({1});
        const QString detail = m.window.detailBox()->toPlainText();
        // The detail starts with the row's text and then its byte count; the remaining lines are
        // the dump.
        QVERIFY(detail.startsWith(QStringLiteral("block\n5000字节")));
        QString dumped;
        for (const QString& line : detail.split('\n').mid(2))
            dumped += line.mid(6).remove(' '); // past the offset
        QCOMPARE(QByteArray::fromHex(dumped.toLatin1()), block);

        m.select({0});
        QVERIFY(m.window.detailBox()->toPlainText().endsWith(QStringLiteral("0000  5A 5B 05 A1 01")));
        m.window.hexCheck()->click();
        QVERIFY(table->isColumnHidden(Model::HexColumn));
        QVERIFY(m.window.detailBox()->isHidden());
    }

    void logBoxAndNotice() {
        Monitor m;
        m.window.show();
        QSignalSpy toggled(&m.window, &LineMonitorWindow::logToggled);
        // Setting the box from code emits no logToggled, so the setting is not told its own value
        // back; only a click emits, carrying the new state.
        m.window.setLogChecked(true);
        QVERIFY(m.window.logCheck()->isChecked());
        QCOMPARE(toggled.count(), 0); // the setting is not told back
        QTest::mouseClick(m.window.logCheck(), Qt::LeftButton);
        QCOMPARE(toggled.count(), 1);
        QCOMPARE(toggled.at(0).at(0).toBool(), false);
        QCOMPARE(m.window.logCheck()->objectName(), QStringLiteral("logCheck"));

        QVERIFY(m.window.noticeLabel()->isHidden());
        // An empty notice hides the label again.
        m.window.showNotice(QStringLiteral("线路日志无法写入"));
        QVERIFY(m.window.noticeLabel()->isVisible());
        QCOMPARE(m.window.noticeLabel()->text(), QStringLiteral("线路日志无法写入"));
        m.window.showNotice({});
        QVERIFY(m.window.noticeLabel()->isHidden());
    }

    // The inner scope destroys the window before the last check, which shows that it stops
    // listening to the tap when it goes.
    void listensFromConstructionToDestruction() {
        test::LinkFixture fx;
        {
            LineMonitorWindow window(fx.link.tap()); // never shown
            QVERIFY(fx.link.tap().listened());
            QVERIFY(fx.link.openPort());
            window.model()->flush();
            QCOMPARE(window.model()->rowCount(), 1);
            QCOMPARE(window.windowTitle(), QStringLiteral("线路监视"));
            QVERIFY(window.isWindow());
        }
        QVERIFY(!fx.link.tap().listened());
    }
};

QTEST_MAIN(LineMonitorTest)
#include "tst_linemonitor.moc"
