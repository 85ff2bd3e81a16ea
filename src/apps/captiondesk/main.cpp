#include "edges/clock.h"
#include "gui/mainwindow.h"
#include "gui/qtoperator.h"
#include "gui/secondarywindow.h"
#include "settings/programfolder.h"
#include "settings/quietqtnotices.h"
#include "station/station.h"

#ifdef CAPTIONDESK_HAVE_SIM
#include "device/simport.h"
#include "device/virtualline.h"
#endif

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char kUsage[] = "usage: captiondesk [--home DIR] [--screenshot FILE] [--startup-time]\n"
                      "视频字幕机信息发布程序\n\n"
                      "  --home DIR         程序文件夹（设置与地址簿）\n"
                      "  --screenshot FILE  启动后保存窗口截图到 FILE 并退出；启动时弹出的提示框\n"
                      "                     一并截入，然后关闭，不等待操作\n"
                      "  --startup-time     打印从进程启动到窗口显示、事件循环空闲的毫秒数，然后退出\n"
                      "                     （不保存任何设置；标准错误输出另报内存峰值）\n"
                      "  -h, --help         显示本帮助\n"
                      "  -v, --version      显示版本\n";

// Milliseconds since the process was started by the kernel, from its start time in /proc (10 ms
// steps); -1 where that is not available.
double processAgeMs() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name in parentheses; the start time is field 22 of the line.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    constexpr int kStartTimeField = 22 - 3;
    bool ok = false;
    const double startTicks = fields.value(kStartTimeField).toDouble(&ok);
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    timespec now{};
    if (!ok || ticksPerSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return -1;
    const double nowMs = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
    return std::max(0.0, nowMs - startTicks * 1000.0 / static_cast<double>(ticksPerSecond));
}

// SIGTERM and SIGINT close the window like the operator does, so that it stores what it keeps at
// exit. The handler only writes a byte into a socket pair; the event loop reads it.
int g_signalSockets[2] = {-1, -1};

void onTerminationSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalSockets[0], &byte, 1);
    errno = saved;
}

bool installTerminationHandlers() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalSockets) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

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
    QElapsedTimer sinceMain;
    sinceMain.start();
    const double ageAtMain = processAgeMs();
    if (answeredWithoutDisplay(argc, argv))
        return 0;

    cdesk::quietQtNotices();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("captiondesk"));
    QApplication::setApplicationVersion(QStringLiteral(CAPTIONDESK_VERSION));
    // Lets the desktop match the window with its desktop entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(CAPTIONDESK_APP_ID));
    cdesk::installQtChineseTranslation();

    QCommandLineParser parser;
    const QCommandLineOption homeOption(QStringLiteral("home"), QStringLiteral("程序文件夹（设置与地址簿）"),
                                        QStringLiteral("DIR"));
    const QCommandLineOption screenshotOption(QStringLiteral("screenshot"),
                                              QStringLiteral("启动后保存窗口截图到 FILE 并退出"),
                                              QStringLiteral("FILE"));
    const QCommandLineOption startupTimeOption(QStringLiteral("startup-time"),
                                               QStringLiteral("打印启动所用的毫秒数并退出"));
    parser.addOption(homeOption);
    parser.addOption(screenshotOption);
    parser.addOption(startupTimeOption);
    if (!parser.parse(QApplication::arguments()) || !parser.positionalArguments().isEmpty()) {
        const QString why = parser.errorText().isEmpty()
                                ? QStringLiteral("多余的参数：") + parser.positionalArguments().join(u' ')
                                : parser.errorText();
        std::fprintf(stderr, "%s\n%s", qPrintable(why), kUsage);
        return 2;
    }
    // The measuring and picturing runs end without storing anything.
    const bool storesAtExit = !parser.isSet(screenshotOption) && !parser.isSet(startupTimeOption);

    cdesk::SteadyClock clock;
    cdesk::QtOperator op;
    if (parser.isSet(screenshotOption))
        op.setScreenshotFile(parser.value(screenshotOption));
    cdesk::StationParts parts;
#ifdef CAPTIONDESK_HAVE_SIM
    parts = cdesk::device::virtualLineParts(std::make_shared<cdesk::device::SimLines>());
#endif
    cdesk::StationOptions options;
    options.readOnly = !storesAtExit;
    cdesk::Station station(nullptr, clock, op, cdesk::resolveProgramFolder(parser.value(homeOption)),
                           std::move(parts), std::move(options));

    cdesk::MainWindow window(station);
    op.setWindow(&window);
    op.setStatusBox(window.statusBox());
    op.setTextViewerHider([&window] { window.secondaryWindow()->hideTextViewer(); });

    // A termination signal or the end of the desktop session closes the window through its
    // shutdown. One that comes while startup still runs closes the box startup waits on, if any,
    // and takes effect once startup is over.
    bool closeRequested = false;
    bool measured = false;
    std::function<void()> closeWindow = [&] {
        closeRequested = true;
        if (!window.loaded()) {
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
            QTimer::singleShot(20, &window, closeWindow);
            return;
        }
        window.close();
        QApplication::exit(0); // also ends a message box that was waiting for the operator
    };
    if (storesAtExit && installTerminationHandlers()) {
        auto* notifier = new QSocketNotifier(g_signalSockets[1], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&] {
            char bytes[16];
            [[maybe_unused]] const ssize_t got = ::read(g_signalSockets[1], bytes, sizeof bytes);
            closeWindow();
        });
    }
    if (storesAtExit) {
#ifndef QT_NO_SESSIONMANAGER
        QObject::connect(
            &app, &QGuiApplication::commitDataRequest, &window, [&](QSessionManager&) { closeWindow(); },
            Qt::DirectConnection);
#endif
        // Whatever else ends the event loop, the window's state is stored first.
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&] { window.shutDown(); });
    }

    QTimer::singleShot(0, &window, [&] {
        window.startUp();
        if (closeRequested) {
            closeWindow();
            return;
        }
        if (parser.isSet(screenshotOption)) {
            // A box at start-up has been pictured already; otherwise the window is, once it has
            // settled.
            QTimer::singleShot(op.screenshotTaken() ? 0 : 500, &window,
                               [&op] { QApplication::exit(op.takeScreenshot() ? 0 : 1); });
        }
        if (parser.isSet(startupTimeOption)) {
            // Done when the event loop is about to wait with the window on screen.
            auto* dispatcher = QAbstractEventDispatcher::instance();
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &window, [&] {
                const QWindow* handle = window.windowHandle();
                if (measured || !handle || !handle->isExposed())
                    return;
                measured = true;
                const double ms =
                    std::max(0.0, ageAtMain) + static_cast<double>(sinceMain.nsecsElapsed()) / 1e6;
                std::printf("%.0f\n", ms);
                rusage usage{};
                if (::getrusage(RUSAGE_SELF, &usage) == 0)
                    std::fprintf(stderr, "peak memory: %ld KiB\n", usage.ru_maxrss);
                std::fflush(stdout);
                QApplication::exit(0);
            });
        }
    });
    return app.exec();
}
