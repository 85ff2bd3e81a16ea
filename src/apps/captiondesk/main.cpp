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

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("captiondesk"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("视频字幕机信息发布程序"));
    parser.addHelpOption();
    const QCommandLineOption homeOption(QStringLiteral("home"), QStringLiteral("程序文件夹（设置与地址簿）"),
                                        QStringLiteral("DIR"));
    const QCommandLineOption screenshotOption(QStringLiteral("screenshot"),
                                              QStringLiteral("启动后保存窗口截图到 FILE 并退出"),
                                              QStringLiteral("FILE"));
    parser.addOption(homeOption);
    parser.addOption(screenshotOption);
    parser.process(app);

    cdesk::SteadyClock clock;
#ifdef CAPTIONDESK_SIM_PORT
    cdesk::device::registerSimPort(clock);
#endif
    cdesk::SystemPort port;
    cdesk::QtOperator op;
    cdesk::SettingsStore store(cdesk::resolveProgramFolder(parser.value(homeOption)), &op);

    cdesk::MainWindow window(port, clock, op, store);
    op.setWindow(&window);
    op.setStatusBox(window.statusBox());
    QTimer::singleShot(0, &window, [&] {
        window.startUp();
        if (parser.isSet(screenshotOption)) {
            const QString file = parser.value(screenshotOption);
            QTimer::singleShot(500, &window, [&window, file] {
                const bool saved = window.grab().save(file);
                std::printf("%s %s\n", saved ? "screenshot saved to" : "could not save screenshot to",
                            qPrintable(file));
                std::fflush(stdout);
                QApplication::exit(saved ? 0 : 1);
            });
        }
    });
    return app.exec();
}
