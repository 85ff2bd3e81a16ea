// The font library's service controls on the fake port: their names and texts, the selector
// list, the path or hex text handed to the message field, and Esc during the block transfer.
#include "gui/maintenance/fontlibrarypanel.h"
#include "maintenance/fontlibrary.h"
#include "support/linkfixture.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace cdesk;
using test::hex;

namespace {

// Adds a panel under test and a record of what it sends to the inherited link fixture (port,
// clock, op, dir, ports). headers and dataLeft change only in the write handler that
// acknowledgeBlocks installs, so they stay zero in tests that never call it.
struct Panel : test::LinkFixture {
    FontLibraryPanel panel{context};
    // Records every messageFieldChanged emission in order. fieldTexts reads the first argument of
    // each, so an empty record means the field was never set.
    QSignalSpy field{&panel, &FontLibraryPanel::messageFieldChanged};
    int headers = 0;
    // Bytes of the current block still to come: each header resets it to kBlockBytes and every
    // other write subtracts its size.
    int dataLeft = 0;

    Panel() { panel.show(); }

    // Writes kLibraryBytes bytes of 0x11 to font.bin in the fixture's folder and returns the path,
    // which the tests put in op.files for the file chooser to return. A second call overwrites the
    // same file.
    QString writeLibrary() {
        const QString path = dir.filePath(QStringLiteral("font.bin"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(fontlib::kLibraryBytes, '\x11'));
        return path;
    }
    // A device that acknowledges every block; onHeader runs as block b's header goes out.
    void acknowledgeBlocks(std::function<void(int)> onHeader = {}) {
        // A write of exactly five bytes that starts with the four header bytes is a block header,
        // and its fifth byte, read unsigned, is the block number; any other write is block data.
        // The one-byte answer is queued 50 ms later on the virtual clock once the data is
        // complete, so a block is acknowledged after its whole size arrives, however the panel
        // splits it into writes.
        port.onWrite([=, this](const QByteArray& bytes, test::FakeSerialPort& p) {
            if (bytes.size() == 5 && bytes.startsWith(hex("5A5B FF 91"))) {
                dataLeft = fontlib::kBlockBytes;
                ++headers;
                // Runs before returning, so whatever the callback does (snapshot the field, press
                // Esc) happens after block b's header is written and before any of its data.
                if (onHeader)
                    onHeader(static_cast<quint8>(bytes[4]));
                return;
            }
            dataLeft -= static_cast<int>(bytes.size());
            // Only an exact zero answers. A header alone never does, since it first sets dataLeft
            // to the full block size.
            if (dataLeft == 0)
                p.replyAt(clock.nowMs() + 50, hex("55"));
        });
    }
    // Text of each field change, oldest first.
    QStringList fieldTexts() const {
        QStringList texts;
        for (const auto& args : field)
            texts.append(args.at(0).toString());
        return texts;
    }
};

} // namespace

class FontLibraryPanelTest : public QObject {
    Q_OBJECT
private slots:
    // Both download buttons carry the same caption, so only their object names and tooltips tell
    // them apart. The selector list has five fixed items "0" to "4", with the first chosen.
    void controls() {
        Panel p;
        QCOMPARE(p.panel.prepareButton()->objectName(), QStringLiteral("Command20"));
        QCOMPARE(p.panel.prepareButton()->text(), QStringLiteral("下载字库"));
        QCOMPARE(p.panel.downloadButton()->objectName(), QStringLiteral("Command18"));
        QCOMPARE(p.panel.downloadButton()->text(), QStringLiteral("下载字库"));
        // Same caption, told apart by their tips.
        QVERIFY(p.panel.prepareButton()->toolTip().startsWith(QStringLiteral("第一步")));
        QVERIFY(p.panel.downloadButton()->toolTip().startsWith(QStringLiteral("第二步")));
        QCOMPARE(p.panel.serviceReadButton()->objectName(), QStringLiteral("Command16"));
        QComboBox* list = p.panel.selectorList();
        QCOMPARE(list->objectName(), QStringLiteral("Combo6"));
        QVERIFY(!list->isEditable());
        QCOMPARE(list->count(), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(list->itemText(i), QString::number(i));
        QCOMPARE(list->currentIndex(), 0);
    }

    // Each row gives the selector index set before the click, the bytes the fake device answers
    // with, and the expected field text. An empty reply queues nothing, so the read gets no answer
    // and the field shows "Err". A reply is shown as uppercase hex without spaces: 01 02 03 04 05
    // AB becomes "0102030405AB".
    void serviceReadShowsTheReply_data() {
        QTest::addColumn<int>("selector");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("shown");
        QTest::newRow("selector 1") << 1 << hex("01 02 03 04 05 AB") << QStringLiteral("0102030405AB");
        QTest::newRow("selector 4") << 4 << hex("7F") << QStringLiteral("7F");
        QTest::newRow("no reply") << 0 << QByteArray() << QStringLiteral("Err");
    }
    void serviceReadShowsTheReply() {
        QFETCH(int, selector);
        QFETCH(QByteArray, reply);
        QFETCH(QString, shown);
        Panel p;
        p.panel.selectorList()->setCurrentIndex(selector);
        // The answer is queued at virtual time 20 ms, ahead of the click that writes the frame.
        if (!reply.isEmpty())
            p.port.replyAt(20, reply);
        QTest::mouseClick(p.panel.serviceReadButton(), Qt::LeftButton);
        // The frame depends only on the selector, and the field is set exactly once whether or not
        // an answer came; the port is closed again in both cases.
        QCOMPARE(p.port.written(), serviceReadFrame(selector));
        QCOMPARE(p.fieldTexts(), QStringList{shown});
        QVERIFY(!p.port.isOpen());
    }

    void downloadShowsThePathAndFinishes() {
        Panel p;
        const QString path = p.writeLibrary();
        p.op.files = {path};
        QStringList fieldAtFirstBlock;
        // Captured by reference and read only for block 0, so fieldAtFirstBlock holds the field as
        // it was when the first header went out.
        p.acknowledgeBlocks([&](int block) {
            if (block == 0)
                fieldAtFirstBlock = p.fieldTexts();
        });
        QTest::mouseClick(p.panel.downloadButton(), Qt::LeftButton);
        // The path is in the message field before the first block goes out.
        QCOMPARE(fieldAtFirstBlock, QStringList{path});
        QCOMPARE(p.fieldTexts(), QStringList{path});
        // One header per block, 51 in all, then a single completion message, with the panel no
        // longer downloading.
        QCOMPARE(p.headers, 51);
        QCOMPARE(p.op.messageTexts(), QStringList{QStringLiteral("下载完成")});
        QVERIFY(!p.panel.downloading());
    }

    void escapeCancelsBetweenBlocks() {
        Panel p;
        p.op.files = {p.writeLibrary()};
        // Esc is pressed from inside the write handler, while block 2's header is being written.
        p.acknowledgeBlocks([&](int block) {
            if (block == 2)
                QTest::keyClick(p.panel.downloadButton(), Qt::Key_Escape);
        });
        QTest::mouseClick(p.panel.downloadButton(), Qt::LeftButton);
        // Block 2 still completes; block 3 is never started.
        QCOMPARE(p.headers, 3);
        // The cancel text is built from 3, the number of blocks that went out (0, 1 and 2).
        QCOMPARE(p.op.messageTexts(), QStringList{fontDownloadCancelledText(3)});
        QVERIFY(!p.port.isOpen());
        // The request does not outlive its download: the next one runs to its end.
        p.op.clear();
        p.headers = 0;
        p.op.files = {p.writeLibrary()};
        // A plain acknowledging handler with no callback; all 51 headers show the earlier Esc did
        // not carry over.
        p.acknowledgeBlocks();
        QTest::mouseClick(p.panel.downloadButton(), Qt::LeftButton);
        QCOMPARE(p.headers, 51);
    }

    void prepareGoesThroughThePortChecks() {
        Panel p;
        const QString path = p.writeLibrary();
        p.op.files = {path};
        // Port choice 0 is the one the refusal calls closed ("串口关闭"). Even so, the file dialog and
        // the path in the field come before the refusal.
        p.ports.showPort(0);
        QTest::mouseClick(p.panel.prepareButton(), Qt::LeftButton);
        QVERIFY(p.port.written().isEmpty());
        QCOMPARE(p.op.messageTexts(), QStringList{QStringLiteral("串口关闭，先选择串口")});
        // The dialog and the path in the field come first, on "关闭" too.
        QVERIFY(p.op.files.isEmpty());
        QCOMPARE(p.field.count(), 1);
        QCOMPARE(p.field.at(0).at(0).toString(), path);
        // With a port, the path is shown and the start frame goes out.
        p.op.clear();
        p.op.files = {path};
        p.ports.showPort(1);
        // The device's one-byte answer is queued 3000 ms ahead on the virtual clock, and the
        // prepare step takes it without raising any message.
        p.port.replyAt(p.clock.nowMs() + 3000, hex("55"));
        QTest::mouseClick(p.panel.prepareButton(), Qt::LeftButton);
        // Only the five-byte start frame is written; the second field change is this run's path.
        QCOMPARE(p.port.written(), hex("5A5B FF 90 00"));
        QCOMPARE(p.field.count(), 2);
        QVERIFY(p.op.messages.isEmpty());
    }
};

QTEST_MAIN(FontLibraryPanelTest)
#include "tst_fontlibrarypanel.moc"
