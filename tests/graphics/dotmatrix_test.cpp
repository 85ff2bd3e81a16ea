#include "graphics/dotmatrix.h"
#include "graphics/picturefile.h"
#include "graphics/textraster.h"
#include "picturefiles.h"
#include "support/fakeserialport.h"
#include "support/qtprinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace cdesk;
using namespace cdesk::graphics;
using cdesk::test::hex;

namespace {

// A colour in the pixel value notation: blue in the high byte, red in the low byte.
QRgb fromValue(qint32 value) {
    return qRgb(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

struct InkCase {
    qint32 value;
    int gray;
    bool ink;
};

} // namespace

TEST(InkTest, ColourTableAtDefaultThresholdAndAtTheTop) {
    const InkCase cases[] = {
        {0x0000FF, kDefaultGray, true},  // pure red
        {0x00FFFF, kDefaultGray, true},  // yellow
        {0x808080, kDefaultGray, true},  // gray
        {0xC0C0C0, kDefaultGray, true},  // light gray
        {0xFF0000, kDefaultGray, false}, // pure blue
        {0xFFFF00, kDefaultGray, false}, // cyan
        {0xD9D9D9, kDefaultGray, false}, // lighter gray
        {0xFEDFFF, 650, true},
        {0xFEE000, 650, false},
        {0xD63FFF, 0, true}, // an empty gray field reads 0: threshold D64000
        {0xD64000, 0, false},
    };
    for (const InkCase& c : cases) {
        EXPECT_EQ(inkTest(c.value, InkRule::StaticPicture, c.gray), c.ink) << std::hex << c.value;
        EXPECT_EQ(inkTest(pixelValue(fromValue(c.value)), InkRule::StaticPicture, c.gray), c.ink);
    }
    EXPECT_EQ(inkThreshold(-650), 0xADA000);
    EXPECT_EQ(inkThreshold(50), 0xD96000);
    // The static text rule: anything but pure white; the message rule ignores the gray adjustment.
    EXPECT_TRUE(inkTest(0xFFFFFE, InkRule::StaticText, -650));
    EXPECT_FALSE(inkTest(0xFFFFFF, InkRule::StaticText, 650));
    EXPECT_TRUE(inkTest(0xD63FFF, InkRule::Message, -650));
    EXPECT_FALSE(inkTest(0xD64000, InkRule::Message, 650));
}

TEST(RowImage, StretchesAHundredColumnsToOneHundredTwelve) {
    QImage picture = whiteCanvas(100, 50);
    picture.setPixel(99, 0, qRgb(0, 0, 0)); // last source column
    picture.setPixel(0, 49, qRgb(0, 0, 0));
    const QImage widened = widenStaticPicture(picture);
    ASSERT_EQ(widened.size(), QSize(112, 50));
    // Output column x shows source column x·100 div 112: columns 111 and 110 show 99 and 98.
    EXPECT_EQ(pixelValue(widened.pixel(111, 0)), 0);
    EXPECT_EQ(pixelValue(widened.pixel(110, 0)), kWhite);
    const QByteArray rows = packRowImage(widened, InkRule::StaticPicture);
    EXPECT_EQ(rows.size(), 700);
    EXPECT_EQ(rows.at(13), '\x01');      // row 0, last byte: column 111 in bit 0
    EXPECT_EQ(rows.at(49 * 14), '\xC0'); // row 49: output columns 0 and 1 both show source column 0
    EXPECT_EQ(rows.count('\0'), 698);
}

TEST(RowImage, WhitePictureIsAllZeroAndAMultipleOfSixteenStaysUnchanged) {
    const QImage picture = whiteCanvas(32, 3);
    EXPECT_EQ(widenStaticPicture(picture).width(), 32);
    EXPECT_EQ(packRowImage(picture, InkRule::StaticPicture, 650), QByteArray(12, '\0'));
}

TEST(RowImage, LargestWidenedPicturePacksToItsByteCount) {
    // 881 × 301 = 265181 pixels passes; widened to 896 it is above the area limit, which is fine.
    EXPECT_EQ(staticPictureSizeError(QSize(881, 301)), std::nullopt);
    const QImage widened = widenStaticPicture(whiteCanvas(881, 301));
    EXPECT_EQ(widened.size(), QSize(896, 301));
    EXPECT_EQ(packRowImage(widened, InkRule::StaticPicture).size(), 33712);
}

TEST(SizeChecks, StaticPictureInOrder) {
    EXPECT_EQ(staticPictureSizeError(QSize(896, 296)), std::nullopt);
    EXPECT_EQ(staticPictureSizeError(QSize(896, 297)), "这张图片太大了，图片的最大像素不能大于265216像素");
    EXPECT_EQ(staticPictureSizeError(QSize(897, 10)), "图片的宽度不能大于896像素");
    EXPECT_EQ(staticPictureSizeError(QSize(897, 900)), "图片的宽度不能大于896像素"); // width first
    EXPECT_EQ(staticPictureSizeError(QSize(100, 561)), "图片的高度不能大于560线");
    EXPECT_EQ(staticTextSizeError(QSize(912, 16)), "单行字符转换成图片后宽度太大，不能大于896像素");
    EXPECT_EQ(staticTextSizeError(QSize(16, 561)), "字符转换成图片后图片的高度不能大于560线");
    EXPECT_EQ(staticTextSizeError(QSize(896, 297)),
              "字符转换成图片后图片太大了，图片的最大像素不能大于265216像素");
    EXPECT_EQ(staticFontSizeError(514), std::nullopt);
    EXPECT_EQ(staticFontSizeError(515), "字符原形最大点阵不能超过512*512，最大像素不能超过265216");
}

TEST(SizeChecks, MessageLimits) {
    EXPECT_EQ(messagePictureSizeError(QSize(10, 48), kLargeCell), std::nullopt);
    EXPECT_EQ(messagePictureSizeError(QSize(10, 49), kLargeCell),
              "选择大号字符时图片的高度不能大于48像素，当前图片高度为49像素");
    EXPECT_EQ(messagePictureSizeError(QSize(10, 33), kSmallCell),
              "选择小号字符时图片的高度不能大于32像素，当前图片高度为33像素");
    // 1500 × 32 passes the area check and gives 47 small cells, which are accepted.
    EXPECT_EQ(messagePictureSizeError(QSize(1500, 32), kSmallCell), std::nullopt);
    const QImage padded = padMessagePicture(whiteCanvas(1500, 32), kSmallCell);
    EXPECT_EQ(padded.width() / kSmallCell, 47);
    EXPECT_EQ(messageCellCountError(47, kSmallCell), std::nullopt);
    EXPECT_EQ(messagePictureSizeError(QSize(3040, 32), kSmallCell),
              "这张图片太大了，图片的最大像素不能大于96256像素");
    EXPECT_EQ(messageCellCountError(41, kLargeCell), std::nullopt);
    EXPECT_EQ(messageCellCountError(42, kLargeCell), "大号字不能存入超过41个字符，当前共有42字符");
    EXPECT_EQ(messageCellCountError(95, kSmallCell), "小号字不能存入超过94个字符，当前共有95字符");
}

TEST(CellImage, OneCellTrailerByTextAndByPicture) {
    const QByteArray text = packCellImage(whiteCanvas(48, 48), kLargeCell, CellSource::Text);
    ASSERT_EQ(text.size(), 295);
    EXPECT_EQ(text.left(288), QByteArray(288, '\0'));
    // fixed 01, n, n, fixed A1 F2, one pair for the text cell
    EXPECT_EQ(text.mid(288), hex("01 01 01 A1 F2 A1 EE"));
    const QByteArray picture = packCellImage(whiteCanvas(48, 48), kLargeCell, CellSource::Picture);
    EXPECT_EQ(picture.right(2), hex("A1 F5"));
    // two small cells from text: 256 bitmap bytes, then 01 02 02 A1 F2 A1 EE A1 EE
    EXPECT_EQ(packCellImage(whiteCanvas(64, 32), kSmallCell, CellSource::Text).mid(256),
              hex("01 02 02 A1 F2 A1 EE A1 EE"));
}

TEST(CellImage, ScansCellByCellThenRowByRow) {
    QImage canvas = whiteCanvas(64, 32);
    canvas.setPixel(32, 0, qRgb(0, 0, 0));       // cell 1, row 0, column 0
    canvas.setPixel(31, 1, qRgb(0, 0, 0));       // cell 0, row 1, column 31
    canvas.setPixel(40, 2, fromValue(0xD64000)); // at the message threshold: no ink
    const QByteArray data = packCellImage(canvas, kSmallCell, CellSource::Text);
    EXPECT_EQ(data.at(128), '\x80');
    EXPECT_EQ(data.at(4 + 3), '\x01');
    EXPECT_EQ(data.left(256).count('\0'), 254);
    // The preview reads the same bits back in place.
    const QImage preview = cellImageToPicture(data, kSmallCell);
    ASSERT_EQ(preview.size(), QSize(64, 32));
    EXPECT_EQ(preview.pixelIndex(32, 0), 1);
    EXPECT_EQ(preview.pixelIndex(31, 1), 1);
    EXPECT_EQ(preview.pixelIndex(40, 2), 0);
}

TEST(CellImage, PadsAShortPictureToTheCellWithWhite) {
    QImage picture = whiteCanvas(100, 30);
    picture.fill(Qt::black);
    for (int cell : {kSmallCell, kLargeCell}) {
        const QImage padded = padMessagePicture(picture, cell);
        EXPECT_EQ(padded.height(), cell);
        EXPECT_EQ(padded.width(), cell == kSmallCell ? 128 : 144);
        EXPECT_EQ(pixelValue(padded.pixel(99, 29)), 0);
        EXPECT_EQ(pixelValue(padded.pixel(99, 30)), kWhite); // rows below
        EXPECT_EQ(pixelValue(padded.pixel(100, 0)), kWhite); // columns to the right
    }
}

TEST(PictureFile, SizeFromTheHeaderDecodeErrorsAndTransparency) {
    QTemporaryDir dir;
    const QDir folder(dir.path());

    const QString wide = cdesk::test::writePicture(folder, "wide.bmp", 897, 10);
    const LoadedPicture refused = loadPicture(wide, staticPictureSizeError);
    EXPECT_EQ(refused.failure, LoadedPicture::Failure::Size);
    EXPECT_EQ(refused.message, "图片的宽度不能大于896像素");

    // A BMP header that claims 16000 × 16000 pixels (a gigabyte decoded) and holds no pixel data: refused by
    // its size, never decoded.
    QByteArray bmp = hex("42 4D 36 00 00 00 00 00 00 00 36 00 00 00 28 00 00 00"
                         "80 3E 00 00 80 3E 00 00 01 00 18 00 00 00 00 00 00 00 00 00"
                         "13 0B 00 00 13 0B 00 00 00 00 00 00 00 00 00 00");
    QFile huge(folder.filePath("huge.bmp"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write(bmp);
    huge.close();
    const LoadedPicture hostile = loadPicture(huge.fileName(), staticPictureSizeError);
    EXPECT_EQ(hostile.failure, LoadedPicture::Failure::Size);
    EXPECT_EQ(hostile.message, "图片的宽度不能大于896像素");

    QFile junk(folder.filePath("junk.jpg"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    const LoadedPicture broken = loadPicture(junk.fileName(), staticPictureSizeError);
    EXPECT_EQ(broken.failure, LoadedPicture::Failure::Decode);
    EXPECT_EQ(broken.message, "不是支持的图片格式");

    QImage clear(16, 2, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    clear.setPixel(3, 1, qRgba(0, 0, 0, 255));
    const QString icon = folder.filePath("clear.ico");
    ASSERT_TRUE(clear.save(icon, "ICO"));
    const LoadedPicture read = loadPicture(icon, staticPictureSizeError);
    ASSERT_EQ(read.failure, LoadedPicture::Failure::None);
    EXPECT_EQ(pixelValue(read.canvas.pixel(0, 0)), kWhite);
    EXPECT_EQ(pixelValue(read.canvas.pixel(3, 1)), 0);
}

TEST(PictureFile, DataShorterThanItsHeadersIsFound) {
    using cdesk::test::busyJpeg;
    using cdesk::test::encodedPicture;
    using cdesk::test::smallGif;
    struct Case {
        const char* name;
        QByteArray whole;
    };
    // 24, 8 and 1 bits a pixel; widths whose rows need padding to 4 bytes.
    const Case cases[] = {
        {"BMP 24 bits", encodedPicture("BMP", 101, 7, QImage::Format_RGB32)},
        {"BMP 8 bits", encodedPicture("BMP", 13, 7, QImage::Format_Indexed8)},
        {"BMP 1 bit", encodedPicture("BMP", 13, 7, QImage::Format_Mono)},
        {"JPEG", busyJpeg(64, 64)},
        {"GIF", smallGif()},
        {"PNG", encodedPicture("PNG", 40, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pictureDataShortfall(c.whole), std::nullopt);
        // Cut in the last row (or block), in the middle, and inside the headers.
        for (const qsizetype length : {c.whole.size() - 3, c.whole.size() / 2, qsizetype{30}})
            EXPECT_NE(pictureDataShortfall(c.whole.left(length)), std::nullopt) << length;
    }
    // Bytes after the end of a whole file lose nothing, nor does a GIF's missing trailer.
    EXPECT_EQ(pictureDataShortfall(smallGif().chopped(1)), std::nullopt);
    EXPECT_EQ(pictureDataShortfall(encodedPicture("BMP", 13, 7) + "trailing"), std::nullopt);
    EXPECT_EQ(pictureDataShortfall(busyJpeg(16, 16) + "trailing"), std::nullopt);
    // A BMP is measured from the offset its header gives, rows padded to whole 32-bit words: a
    // 13-pixel row of 24 bits takes 40 bytes.
    const QByteArray bmp = encodedPicture("BMP", 13, 7);
    EXPECT_EQ(bmp.size(), 54 + 7 * 40);
    EXPECT_EQ(pictureDataShortfall(bmp.left(54 + 6 * 40 + 39)), "图片数据不完整");
    // A GIF whose image starts with a code size no decoder can use.
    QByteArray gif = smallGif();
    gif[cdesk::test::kGifCodeSizeAt] = 12;
    EXPECT_NE(pictureDataShortfall(gif), std::nullopt);
}

// Every format the README names decodes: a black top row on white.
TEST(PictureFile, EveryFormatTheReadmeNamesIsRead) {
    QTemporaryDir dir;
    const QDir folder(dir.path());
    const char* formats[] = {"BMP", "PNG", "JPEG", "ICO", "PBM", "PGM", "PPM", "XBM", "XPM"};
    QList<QPair<QString, QByteArray>> files;
    for (const char* format : formats)
        files.append({QString::fromLatin1(format), cdesk::test::encodedPicture(format, 32, 8)});
    files.append({QStringLiteral("GIF"), cdesk::test::smallGif()});
    for (const auto& [format, bytes] : files) {
        SCOPED_TRACE(format.toStdString());
        ASSERT_FALSE(bytes.isEmpty()) << "Qt cannot write it here";
        const LoadedPicture read = loadPicture(
            cdesk::test::writeBytes(folder, "picture." + format.toLower(), bytes), staticPictureSizeError);
        ASSERT_EQ(read.failure, LoadedPicture::Failure::None) << read.message.toStdString();
        EXPECT_LT(pixelValue(read.canvas.pixel(1, 0)), kInkBase);
        EXPECT_GE(pixelValue(read.canvas.pixel(1, read.canvas.height() - 1)), kInkBase);
    }
}
