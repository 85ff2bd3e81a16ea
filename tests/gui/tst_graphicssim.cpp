// The window's picture and message downloads over the system port reach the virtual line in the
// process ("sim:"): the channel holds the image bit for bit, and the message in its slot.
#include "device/simport.h"
#include "device/virtualline.h"
#include "edges/clock.h"
#include "graphics/dotmatrix.h"
#include "gui/graphics/messagepanel.h"
#include "gui/graphics/previewwindow.h"
#include "gui/mainwindow.h"
#include "link/portchoice.h"
#include "link/seriallink.h"
#include "link/systemport.h"
#include "settings/settingsstore.h"
#include "stationwindow.h"
#include "support/fakeserialport.h"
#include "support/recordingoperator.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace cdesk;
using cdesk::test::hex;

namespace {

// A white picture with black dots where dot(x, y) says so, saved as BMP.
template <typename Dot>
QString writePicture(const QTemporaryDir& dir, const QString& name, QSize size, Dot dot) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, dot(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    const QString path = dir.filePath(name);
    image.save(path, "BMP");
    return path;
}

// Rows of `width` dots, first dot in bit 7, from a dot rule.
template <typename Dot> QByteArray packRows(int width, int height, Dot dot) {
    QByteArray bytes(width * height / 8, '\0');
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (dot(x, y))
                bytes[(y * width + x) / 8] =
                    static_cast<char>(bytes[(y * width + x) / 8] | (0x80 >> (x % 8)));
    return bytes;
}

} // namespace

class GraphicsSimTest : public QObject {
    Q_OBJECT
private slots:
    void pictureAndMessageLandOnTheLine();
};

void GraphicsSimTest::pictureAndMessageLandOnTheLine() {
    QTemporaryDir dir;
    VirtualClock clock;
    const auto lines = std::make_shared<device::SimLines>();
    test::RecordingOperator op;
    SettingsStore store(dir.path(), &op);
    store.ensureSaveFolder();
    // The stored port is "关闭", so start-up opens nothing; the virtual line is chosen for this run.
    store.writeWhole(QStringLiteral("COM.TXT"), QStringLiteral("0"));
    test::StationWindow window(nullptr, clock, op, dir.path(), device::virtualLineParts(lines));
    window.startUp();
    window.ports().usePortForThisRun(QStringLiteral("sim:"));
    op.clear();

    // 50 × 20 with a diagonal and a block: widened to 64 columns, column x shows source x·50 div 64.
    auto source = [](int x, int y) { return x == 2 * y || (x >= 30 && x < 40 && y < 8); };
    op.files = {writePicture(dir, QStringLiteral("pic.bmp"), {50, 20}, source)};
    window.sendModeMenu()->actions().at(4)->trigger(); // "静止临时图文"
    window.findChild<QPushButton*>(QStringLiteral("Command30"))->click();
    QVERIFY2(op.messages.isEmpty(), qPrintable(op.messageTexts().join(u'\n')));

    const QByteArray expected = packRows(64, 20, [&](int x, int y) { return source(x * 50 / 64, y); });
    const auto line = lines->line(QStringLiteral("sim:"));
    QVERIFY(line);
    for (int address : {0, 3}) {
        const device::StaticPicture& picture = line->channel(address)->staticPicture;
        QVERIFY(picture.present);
        QCOMPARE(picture.widthBytes, 8);
        QCOMPARE(picture.height, 20);
        QCOMPARE(picture.slot, quint8(1));
        QCOMPARE(picture.hOffset, 8);
        QCOMPARE(picture.vPosition, 150);
        QCOMPARE(picture.look, quint8(0x30));
        QCOMPARE(picture.bits, expected);
    }

    // A 32 × 20 picture into small slot 7: padded to one 32 × 32 cell, then the trailer.
    window.findChild<QPushButton*>(QStringLiteral("Command15"))->click();
    window.findChild<QComboBox*>(QStringLiteral("Combo10_0"))->setCurrentIndex(1);
    window.findChild<QComboBox*>(QStringLiteral("Combo10_3"))->setCurrentIndex(6);
    auto block = [](int x, int y) { return x < 16 && y < 10; };
    op.files = {writePicture(dir, QStringLiteral("cell.bmp"), {32, 20}, block)};
    window.findChild<QPushButton*>(QStringLiteral("Command24"))->click();
    const device::MessageSlot& slot = line->channel(0)->smallMessages[6];
    QVERIFY(slot.present);
    QCOMPARE(slot.cells, 1);
    QCOMPARE(slot.data, packRows(32, 32, block) + hex("01 01 01 A1 F2 A1 F5")); // trailer, one picture cell

    // A text into large slot 7 holds what the preview showed.
    window.findChild<QPlainTextEdit*>(QStringLiteral("Text7"))->setPlainText(QStringLiteral("AB"));
    window.findChild<QComboBox*>(QStringLiteral("Combo10_0"))->setCurrentIndex(0);
    window.findChild<QAction*>(QStringLiteral("PreviewText10"))->trigger();
    const QImage preview = window.previewWindow()->image();
    window.findChild<QPushButton*>(QStringLiteral("Command2"))->click();
    const device::MessageSlot& text = line->channel(0)->largeMessages[6];
    QVERIFY(text.present);
    QCOMPARE(text.cells * 48, preview.width());
    QCOMPARE(graphics::cellImageToPicture(text.data, 48), preview);
    QCOMPARE(op.messageTexts(), (QStringList{QStringLiteral("操作完成！"), QStringLiteral("操作完成！")}));
}

QTEST_MAIN(GraphicsSimTest)
#include "tst_graphicssim.moc"
