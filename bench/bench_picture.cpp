// The picture path of the static picture download: an 881 × 301 picture file decoded, stretched to
// 896 columns and packed into rows of bits, and a 96-character text drawn in the CJK font.
#include "benchsupport.h"
#include "graphics/dotmatrix.h"
#include "graphics/textraster.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

using namespace cdesk::graphics;

constexpr int kWidth = 881;
constexpr int kHeight = 301;

// 96 characters in four lines of 24 (800 columns at 32 px, inside the 896-column limit), mixed
// Chinese, full-width punctuation and ASCII.
QString text96() {
    const QString text = QStringLiteral("字幕机静态图片下载测试，每行二十四字用于衡量速度\r\n"
                                        "Caption 1234 文泉驿微米黑光栅化测量\r\n"
                                        "电视台标志、开机画面与临时图片共用同一条路径。！\r\n"
                                        "ABCDEFGHIJK 春夏秋冬东南西北上下左右");
    return text;
}

int printableCount(const QString& text) {
    int count = 0;
    for (const QChar c : text)
        count += c != QLatin1Char('\r') && c != QLatin1Char('\n');
    return count;
}

StaticTextStyle style96() {
    StaticTextStyle style;
    style.font = QStringLiteral("WenQuanYi Micro Hei");
    return style;
}

// The first text a process draws: the face is opened and every glyph rendered anew. The font
// list is read first, as the window does when it starts. One sample, and only the first run of a
// process is cold: it is registered before anything else draws.
void BM_StaticText96FirstDraw(benchmark::State& state) {
    benchmark::DoNotOptimize(QFontDatabase::families().size());
    const QString text = text96();
    const StaticTextStyle style = style96();
    for (auto _ : state) {
        const QImage raster = renderStaticText(text, style);
        benchmark::DoNotOptimize(raster.constBits());
    }
    state.counters["goal_ms"] = 20;
}
BENCHMARK(BM_StaticText96FirstDraw)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_StaticText96(benchmark::State& state) {
    const QString text = text96();
    const StaticTextStyle style = style96();
    QSize size;
    for (auto _ : state) {
        const QImage raster = renderStaticText(text, style);
        size = raster.size();
        benchmark::DoNotOptimize(raster.constBits());
    }
    state.counters["goal_ms"] = 20;
    state.counters["chars"] = printableCount(text);
    state.counters["width"] = size.width();
    state.counters["height"] = size.height();
}
BENCHMARK(BM_StaticText96)->Unit(benchmark::kMillisecond);

// A picture with every kind of pixel the ink test meets: a gray ramp, colour bands, black text,
// white space and hard edges.
QImage makePicture() {
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            const int ramp = x * 255 / (kWidth - 1);
            line[x] = qRgb(ramp, (ramp + y) & 0xFF, (y * 255) / (kHeight - 1));
        }
    }
    QPainter painter(&picture);
    painter.fillRect(40, 40, 200, 120, Qt::white);
    painter.fillRect(300, 60, 160, 160, Qt::black);
    painter.setBrush(Qt::red);
    painter.drawEllipse(520, 30, 240, 240);
    painter.setPen(Qt::black);
    painter.drawText(60, 260, QStringLiteral("CaptionDesk 881 x 301"));
    return picture;
}

// The picture as a 24-bit BMP in a temporary folder, written once.
struct PictureFile {
    PictureFile() {
        path = dir.filePath(QStringLiteral("picture.bmp"));
        if (!makePicture().save(path, "BMP"))
            std::abort();
    }
    QTemporaryDir dir;
    QString path;
};

const PictureFile& pictureFile() {
    static const PictureFile kFile;
    return kFile;
}

QImage loadedCanvas() {
    const LoadedPicture loaded = loadPicture(pictureFile().path, staticPictureSizeError);
    if (loaded.failure != LoadedPicture::Failure::None)
        std::abort();
    return loaded.canvas;
}

// Decode, widen and pack: what a picture download does before the first byte goes out.
void BM_StaticPicture881x301(benchmark::State& state) {
    const QString& path = pictureFile().path;
    qsizetype bytes = 0;
    for (auto _ : state) {
        const LoadedPicture loaded = loadPicture(path, staticPictureSizeError);
        const QImage widened = widenStaticPicture(loaded.canvas);
        const QByteArray rows = packRowImage(widened, InkRule::StaticPicture, kDefaultGray);
        bytes = rows.size();
        benchmark::DoNotOptimize(rows.constData());
    }
    state.counters["goal_ms"] = 10;
    state.counters["packed_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StaticPicture881x301)->Unit(benchmark::kMillisecond);

// The three steps on their own, to show where the time goes.
void BM_DecodePicture881x301(benchmark::State& state) {
    const QString& path = pictureFile().path;
    for (auto _ : state) {
        const LoadedPicture loaded = loadPicture(path, staticPictureSizeError);
        benchmark::DoNotOptimize(loaded.canvas.constBits());
    }
}
BENCHMARK(BM_DecodePicture881x301)->Unit(benchmark::kMillisecond);

void BM_StretchPicture881To896(benchmark::State& state) {
    const QImage canvas = loadedCanvas();
    for (auto _ : state) {
        const QImage widened = widenStaticPicture(canvas);
        benchmark::DoNotOptimize(widened.constBits());
    }
}
BENCHMARK(BM_StretchPicture881To896)->Unit(benchmark::kMillisecond);

void BM_PackPicture896x301(benchmark::State& state) {
    const QImage widened = widenStaticPicture(loadedCanvas());
    for (auto _ : state) {
        const QByteArray rows = packRowImage(widened, InkRule::StaticPicture, kDefaultGray);
        benchmark::DoNotOptimize(rows.constData());
    }
}
BENCHMARK(BM_PackPicture896x301)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return cdesk::bench::runBenchmarks<QGuiApplication>(argc, argv);
}
