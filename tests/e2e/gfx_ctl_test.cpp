// captionctl picture, display-params and message on the in-process virtual line: the frames as
// --hex shows them, the slot record, the preview PNG, and refusals that send nothing.
#include "settings/codepage.h"
#include "support/fakeserialport.h"

#include "support/programs.h"
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>

#include <gtest/gtest.h>

namespace {

using cdesk::test::hex;

using namespace cdesk::test;

struct CtlRun {
    int exitCode = -1;
    QString err;
    QList<QByteArray> writes; // the bytes of every write, in order
};

// globals go before the command (--to).
CtlRun runCtl(const QString& home, const QStringList& arguments, const QStringList& globals = {},
              const QByteArray& input = {}, const QStringList& environment = {}) {
    const ProgramRun run =
        runProgram(QStringLiteral("captionctl"),
                   QStringList{"--home", home, "--port", "sim:", "--hex"} + globals + arguments, input,
                   QStringList{kVirtualClockOnSim} + environment);
    return {run.exitCode, run.err, run.hexWrites()};
}

// A picture of black and white columns, all rows alike.
QString writeBmp(
    const QTemporaryDir& dir, const QString& name, int width, int height,
    const std::function<bool(int)>& blackColumn = [](int) { return false; }) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y)
            image.setPixel(x, y, blackColumn(x) ? 0xFF000000 : 0xFFFFFFFF);
    }
    const QString path = dir.filePath(name);
    image.save(path, "BMP");
    return path;
}

QByteArray joined(const QList<QByteArray>& writes, qsizetype from) {
    QByteArray out;
    for (qsizetype i = from; i < writes.size(); ++i)
        out += writes.at(i);
    return out;
}

} // namespace

TEST(GfxCtl, PictureHeaderDataPreviewAndDisplayParams) {
    QTemporaryDir home;
    // 20 × 3 with column 0 black: widened to 32 columns, output columns 0 and 1 take source column 0.
    const QString bmp = writeBmp(home, QStringLiteral("bar.bmp"), 20, 3, [](int x) { return x == 0; });
    const QString png = home.filePath(QStringLiteral("bar.png"));
    CtlRun run = runCtl(home.path(), {"picture", "--kind", "temp", "--offset", "9", "--position", "300",
                                      "--brightness", "5", "--time", "60000", "--preview", png, bmp});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(run.writes.size(), 2) << run.err.toStdString();
    // header, broadcast, 88, width 32/8, height 00 03, offset 9, position 01 2C (300),
    // ⒌浅黄黑背景 0x6D, slot 1 (temporary), no queue, not boot, time EA 60 (60000 s)
    EXPECT_EQ(run.writes.at(0), hex("5A 5B FF 88 04 00 03 09 01 2C 6D 01 00 00 EA 60"));
    // three rows of 4 bytes, the two left columns inked
    EXPECT_EQ(run.writes.at(1), hex("C0 00 00 00 C0 00 00 00 C0 00 00 00"));

    // The preview is the packed image, black where the bits are 1.
    const QImage preview(png);
    ASSERT_EQ(preview.size(), QSize(32, 3));
    EXPECT_EQ(preview.pixel(1, 2), 0xFF000000);
    EXPECT_EQ(preview.pixel(2, 2), 0xFFFFFFFF);

    // The kind selects slot and boot flag; the defaults 8, 150 and ⒉ with ⒘ (0x30) fill the rest.
    struct Kind {
        QStringList globals;
        const char* kind;
        const char* frame; // 5A 5B address 8B offset position(2) brightBack slot 01 count
    };
    const QList<Kind> kinds{
        {{}, "boot", "5A 5B FF 8B 08 00 96 30 02 01 00"},
        {{"--to", "5"}, "logo", "5A 5B 05 8B 08 00 96 30 00 01 00"},
    };
    for (const Kind& kind : kinds) {
        run = runCtl(home.path(), {"display-params", "--kind", kind.kind}, kind.globals);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.writes, QList<QByteArray>{hex(kind.frame)}) << kind.kind;
    }
}

TEST(GfxCtl, TextPictureFromStdinInVerticalLayout) {
    QTemporaryDir home;
    const QString png = home.filePath(QStringLiteral("text.png"));
    // "AB" laid out vertically is two lines: 2·(20 + 2) + 4 − 2 = 46 rows (one line would be 22).
    const CtlRun run = runCtl(home.path(),
                              {"text-picture", "--kind", "boot", "--size", "20", "--spacing", "2", "--extra",
                               "4", "--vertical", "--preview", png, "-"},
                              {}, "AB\n");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_GE(run.writes.size(), 2) << run.err.toStdString();
    const QByteArray header = run.writes.at(0);
    ASSERT_EQ(header.size(), 16);
    const int widthBytes = static_cast<quint8>(header.at(4));
    EXPECT_TRUE(widthBytes > 0 && widthBytes % 2 == 0) << widthBytes; // a multiple of 16 columns
    // header, broadcast, 88, W/8, height 00 2E (46), offset 8, position 150, 0x30, slot 2, no queue,
    // boot, time 0
    EXPECT_EQ(header, hex("5A 5B FF 88") + char(widthBytes) + hex("00 2E 08 00 96 30 02 00 01 00 00"));
    const QByteArray data = joined(run.writes, 1);
    EXPECT_EQ(data.size(), widthBytes * 46);
    EXPECT_NE(data.count('\0'), data.size()); // inked
    EXPECT_EQ(QImage(png).size(), QSize(widthBytes * 8, 46));
}

TEST(GfxCtl, MessageTextAndPictureFillTheirSlots) {
    QTemporaryDir home;
    // Text into slot 3 of the large cells, to the queue 3, 7.
    CtlRun run = runCtl(home.path(), {"message", "--slot", "3", QStringLiteral("你好")}, {"--to", "3,7"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_GE(run.writes.size(), 2) << run.err.toStdString();
    const QByteArray header = run.writes.at(0);
    ASSERT_EQ(header.size(), 13);
    const char n = header.at(5);
    EXPECT_GE(n, 1);
    // header, broadcast, 81 01, n, large, slot index 2, show, queue of 2, n, then 3 and 7
    EXPECT_EQ(header, hex("5A 5B FF 81 01") + n + hex("00 02 01 02") + n + hex("03 07"));
    const QByteArray data = joined(run.writes, 1);
    EXPECT_EQ(data.size(), n * 288 + 5 + 2 * n);
    EXPECT_TRUE(data.endsWith(hex("01") + n + n + hex("A1 F2") + hex("A1 EE").repeated(n)));
    const QString large =
        cdesk::fromCodePage936(fileBytes(home.filePath(QStringLiteral("savefiles/DXD.TXT"))));
    EXPECT_TRUE(large.contains(QStringLiteral("\r\n[03]:你好\r\n[04]:"))) << large.toStdString();

    // A picture 100 × 30 into slot 30 of the small cells, not shown: padded to 128 × 32, 4 cells.
    const QString bmp = writeBmp(home, QStringLiteral("dot.bmp"), 100, 30);
    run = runCtl(home.path(), {"message", "--slot", "30", "--small", "--no-show", "--picture", bmp});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_GE(run.writes.size(), 2) << run.err.toStdString();
    // header, broadcast, 81 01, 4 cells, small, slot index 29, not shown, no queue, 4 cells
    EXPECT_EQ(run.writes.at(0), hex("5A 5B FF 81 01 04 01 1D 00 00 04"));
    // a white picture: 4 blank cells of 128 bytes, then the picture trailer
    EXPECT_EQ(joined(run.writes, 1),
              QByteArray(4 * 128, '\0') + hex("01 04 04 A1 F2 A1 F5 A1 F5 A1 F5 A1 F5"));
    const QString small =
        cdesk::fromCodePage936(fileBytes(home.filePath(QStringLiteral("savefiles/DXX.TXT"))));
    EXPECT_TRUE(small.endsWith(QStringLiteral("\r\n[30]:(图片128 x 32) dot.bmp"))) << small.toStdString();
}

TEST(GfxCtl, RefusalsSendNothingAndWriteNoPreview) {
    QTemporaryDir home;
    const QString wide = writeBmp(home, QStringLiteral("wide.bmp"), 897, 10);
    const QString tall = writeBmp(home, QStringLiteral("tall.bmp"), 10, 49);
    const QString small = writeBmp(home, QStringLiteral("small.bmp"), 16, 16);
    const QString notPicture = home.filePath(QStringLiteral("note.bmp"));
    QFile note(notPicture);
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("not a picture");
    note.close();
    const QString png = home.filePath(QStringLiteral("refused.png"));

    struct Refusal {
        QStringList arguments;
        int exitCode;
        QString message;
    };
    const QList<Refusal> refusals{
        {{"picture", "--kind", "logo", "--preview", png, wide},
         1,
         QStringLiteral("图片的宽度不能大于896像素")},
        {{"picture", "--kind", "logo", "--preview", png, notPicture}, 1, QStringLiteral("无法读取图片：")},
        {{"picture", "--kind", "temp", "--gray", "651", small}, 1, QStringLiteral("数值应在-650～650之间")},
        {{"picture", "--kind", "temp", "--offset", "256", small},
         1,
         QStringLiteral("输入应为0～255之间的数字")},
        {{"picture", "--kind", "boot", "--time", "-1", small}, 1, QStringLiteral("定时时间必须为十进制数")},
        {{"text-picture", "--kind", "temp", "--size", "515", "--preview", png, "A"},
         1,
         QStringLiteral("字符原形最大点阵不能超过512*512，最大像素不能超过265216")},
        {{"text-picture", "--kind", "temp", "   "}, 1, QStringLiteral("输入信息不能为空")},
        {{"text-picture", "--kind", "temp", "--gray", "5x", "A"},
         1,
         QStringLiteral("输入应为-650～650之间的十进制数字")},
        {{"display-params", "--kind", "temp", "--position", "591"},
         1,
         QStringLiteral("Pal制式取值范围最大值为590，Ntsc制式取值范围最大值为490")},
        {{"message", "--slot", "1", "--preview", png, "--picture", tall},
         1,
         QStringLiteral("选择大号字符时图片的高度不能大于48像素，当前图片高度为49像素")},
        {{"picture", small}, 2, QStringLiteral("--kind")},
        {{"text-picture", "--kind", "temp", "--shift", "3", "A"}, 2, QStringLiteral("--shift")},
        {{"message", "--slot", "31", "A"}, 2, QStringLiteral("--slot")},
        {{"message", "--slot", "1", "--font", "No Such Face", "A"}, 2, QStringLiteral("No Such Face")},
    };
    for (const Refusal& refusal : refusals) {
        const CtlRun run = runCtl(home.path(), refusal.arguments);
        const std::string what = refusal.arguments.join(' ').toStdString();
        EXPECT_EQ(run.exitCode, refusal.exitCode) << what << "\n" << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(refusal.message)) << what << "\n" << run.err.toStdString();
        EXPECT_TRUE(run.writes.isEmpty()) << what << "\n" << run.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(png));
    // Nothing was recorded for a message that was not sent.
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("savefiles/DXD.TXT"))));
}

// captionctl draws for a standard screen: a screen that reports half its resolution (as
// QT_FONT_DPI=48 makes the offscreen one do) would otherwise cut the text to half its width.
TEST(GfxCtl, TextPictureBytesDoNotFollowTheScreen) {
    QTemporaryDir home;
    const QStringList command{"text-picture", "--kind", "temp", "--no-bold", QStringLiteral("你你你你")};
    const CtlRun standard = runCtl(home.path(), command);
    ASSERT_EQ(standard.exitCode, 0) << standard.err.toStdString();
    ASSERT_GE(standard.writes.size(), 2);
    EXPECT_EQ(static_cast<quint8>(standard.writes.at(0).at(4)), 4 * 32 / 8);
    const CtlRun coarse = runCtl(home.path(), command, {}, {}, {QStringLiteral("QT_FONT_DPI=48")});
    ASSERT_EQ(coarse.exitCode, 0) << coarse.err.toStdString();
    EXPECT_EQ(coarse.writes, standard.writes);
}

TEST(GfxCtl, TextIsDrawnInTheChineseFontUnlessAnotherIsNamed) {
    QTemporaryDir home;
    const QString text = QStringLiteral("Ab你好");
    const QStringList commands[] = {{"text-picture", "--kind", "temp"}, {"message", "--slot", "1"}};
    for (const QStringList& command : commands) {
        const QString chosen = home.filePath("chosen.png");
        const QString byDefault = home.filePath("default.png");
        CtlRun run = runCtl(
            home.path(), command + QStringList{"--font", "WenQuanYi Micro Hei", "--preview", chosen, text});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        run = runCtl(home.path(), command + QStringList{"--preview", byDefault, text});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(QImage(byDefault), QImage(chosen)) << command.first().toStdString();
    }
}
