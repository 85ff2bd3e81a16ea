// The window draws a picture text for the screen it is on. This program's screen reports half a
// standard screen's resolution, which narrows the canvas the text is drawn on.
#include "gui/mainwindow.h"
#include "support/fakeserialport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QtTest>

#include "deskfixture.h"

using namespace cdesk;

namespace {

constexpr double kScreenDotsPerInch = 48;

} // namespace

class PictureScreenTest : public QObject {
    Q_OBJECT
private slots:
    void textIsDrawnForTheWindowsScreen() {
        QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInchX(), kScreenDotsPerInch);
        test::DeskFixture desk;
        desk.start();
        QCOMPARE(desk.window->twipsPerPixel(), 30);
        desk.click(QStringLiteral("Command26")); // in a text mode: the logo
        QComboBox* fonts = desk.find<QComboBox>(QStringLiteral("Combo16"));
        fonts->setCurrentIndex(fonts->findText(QStringLiteral("WenQuanYi Micro Hei")));
        QVERIFY(fonts->currentIndex() >= 0);
        desk.find<QCheckBox>(QStringLiteral("Check4"))->setChecked(false);
        desk.find<QPlainTextEdit>(QStringLiteral("RichTextBox4"))->setPlainText(QStringLiteral("你你你你"));

        desk.click(QStringLiteral("Command31"));
        // The line is 128 px and its margin 40 twips: a canvas of 65 px at 30 twips a pixel cuts
        // the third glyph, where a standard screen's 130 px would keep all four (16 bytes a row).
        const QByteArray header = desk.port.written().left(16);
        QCOMPARE(header.size(), 16);
        QCOMPARE(quint8(header.at(4)), quint8(64 / 8));
    }
};

int main(int argc, char** argv) {
    qputenv("QT_FONT_DPI", QByteArray::number(kScreenDotsPerInch));
    QApplication app(argc, argv);
    PictureScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_picturescreen.moc"
