#include "edges/clock.h"
#include "gui/mainwindow.h"
#include "gui/qtoperator.h"
#include "link/systemport.h"
#include "settings/programfolder.h"
#include "settings/settingsstore.h"

#if defined(CAPTIONDESK_HAVE_SIM) && __has_include("device/simport.h")
#include "device/simport.h"
#define CAPTIONDESK_SIM_PORT 1
#endif

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] = "usage: captiondesk [--home DIR] [--screenshot FILE]\n"
                      "视频字幕机信息发布程序\n\n"
                      "  --home DIR         程序文件夹（设置与地址簿）\n"
                      "  --screenshot FILE  启动后保存窗口截图到 FILE 并退出；启动时弹出的提示框\n"
                      "                     一并截入，然后关闭，不等待操作\n"
                      "  -h, --help         显示本帮助\n"
                      "  -v, --version      显示版本\n";

// --help and --version are answered before the application exists, so they need no display.
// True when one of them was given and answered.
bool answeredWithoutDisplay(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--home") == 0 || std::strcmp(arg, "--screenshot") == 0) {
            ++i; // its value
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(kUsage, stdout);
            return true;
        } else if (std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-v") == 0) {
            std::puts("captiondesk " CAPTIONDESK_VERSION);
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (answeredWithoutDisplay(argc, argv))
        return 0;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("captiondesk"));
    QApplication::setApplicationVersion(QStringLiteral(CAPTIONDESK_VERSION));
    cdesk::installQtChineseTranslation();

    QCommandLineParser parser;
    const QCommandLineOption homeOption(QStringLiteral("home"), QStringLiteral("程序文件夹（设置与地址簿）"),
                                        QStringLiteral("DIR"));
    const QCommandLineOption screenshotOption(QStringLiteral("screenshot"),
                                              QStringLiteral("启动后保存窗口截图到 FILE 并退出"),
                                              QStringLiteral("FILE"));
    parser.addOption(homeOption);
    parser.addOption(screenshotOption);
    if (!parser.parse(QApplication::arguments()) || !parser.positionalArguments().isEmpty()) {
        const QString why = parser.errorText().isEmpty()
                                ? QStringLiteral("多余的参数：") + parser.positionalArguments().join(u' ')
                                : parser.errorText();
        std::fprintf(stderr, "%s\n%s", qPrintable(why), kUsage);
        return 2;
    }

    cdesk::SteadyClock clock;
#ifdef CAPTIONDESK_SIM_PORT
    cdesk::device::registerSimPort(clock);
#endif
    cdesk::SystemPort port;
    cdesk::QtOperator op;
    if (parser.isSet(screenshotOption))
        op.setScreenshotFile(parser.value(screenshotOption));
    cdesk::SettingsStore store(cdesk::resolveProgramFolder(parser.value(homeOption)), &op);

    cdesk::MainWindow window(port, clock, op, store);
    op.setWindow(&window);
    op.setStatusBox(window.statusBox());
    QTimer::singleShot(0, &window, [&] {
        window.startUp();
        if (parser.isSet(screenshotOption)) {
            // A box at start-up has been pictured already; otherwise the window is, once it has
            // settled.
            QTimer::singleShot(op.screenshotTaken() ? 0 : 500, &window,
                               [&op] { QApplication::exit(op.takeScreenshot() ? 0 : 1); });
        }
    });
    return app.exec();
}
