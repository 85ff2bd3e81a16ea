// captionsim: a virtual line of caption machines on a pseudo-terminal or a TCP port.
#include "device/lineoptions.h"
#include "device/lineserver.h"
#include "settings/quietqtnotices.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>

using namespace cdesk::device;

// Parses the options, checks the ones the line setup does not see, and turns the rest into a
// semicolon-joined setup string for LineOptions::parse. It then starts a LineServer, prints where
// it listens, and runs it until it returns.
int main(int argc, char* argv[]) {
    // No window is ever shown; rendering only needs fonts.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    cdesk::quietQtNotices();
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("captionsim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CAPTIONDESK_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A virtual line of caption machines."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption pty(QStringLiteral("pty"), QStringLiteral("Serve on a pseudo-terminal."));
    const QCommandLineOption link(QStringLiteral("link"), QStringLiteral("Symlink to the pty slave."),
                                  QStringLiteral("PATH"));
    const QCommandLineOption tcp(QStringLiteral("tcp"), QStringLiteral("Serve on 127.0.0.1:PORT (0: any)."),
                                 QStringLiteral("PORT"));
    const QCommandLineOption devices(QStringLiteral("devices"),
                                     QStringLiteral("Base addresses 0..62, e.g. 0,1,5."),
                                     QStringLiteral("LIST"), QStringLiteral("0"));
    const QCommandLineOption speed(QStringLiteral("speed"), QStringLiteral("The boxes' speed."),
                                   QStringLiteral("BAUD"), QStringLiteral("115200"));
    // --version is the program's own; the boxes' version byte has a name of its own.
    const QCommandLineOption version(QStringLiteral("device-version"),
                                     QStringLiteral("The boxes' version byte."), QStringLiteral("V"),
                                     QStringLiteral("54"));
    const QCommandLineOption wireTime(QStringLiteral("wire-time"),
                                      QStringLiteral("Bytes take speed/10 a second."));
    const QCommandLineOption fault(
        QStringLiteral("fault"),
        QStringLiteral("no-answer, late, wrong-address, corrupt, short, nak:K, only:CMD."),
        QStringLiteral("NAME"));
    const QCommandLineOption delay(QStringLiteral("delay"), QStringLiteral("Answer delay in ms."),
                                   QStringLiteral("MS"));
    const QCommandLineOption fontStart(QStringLiteral("font-start"),
                                       QStringLiteral("Font library start acknowledgement delay in ms."),
                                       QStringLiteral("MS"));
    const QCommandLineOption fontBlock(QStringLiteral("font-block"),
                                       QStringLiteral("Font block acknowledgement delay in ms."),
                                       QStringLiteral("MS"));
    const QCommandLineOption state(QStringLiteral("state"),
                                   QStringLiteral("Write the state as JSON after every frame."),
                                   QStringLiteral("FILE"));
    const QCommandLineOption render(
        QStringLiteral("render"),
        QStringLiteral("Write a PNG per channel after every frame that changed it."), QStringLiteral("DIR"));
    parser.addOptions({pty, link, tcp, devices, speed, version, wireTime, fault, delay, fontStart, fontBlock,
                       state, render});
    // process answers --help and --version and rejects unknown options itself, exiting before any
    // check below.
    parser.process(app);

    auto usage = [](const QString& text) {
        std::fprintf(stderr, "captionsim: %s\n", qPrintable(text));
        return 2;
    };
    // Exactly one transport is needed: both given or neither given makes the two equal.
    if (parser.isSet(pty) == parser.isSet(tcp))
        return usage(QStringLiteral("choose one of --pty and --tcp PORT"));
    bool portIsNumber = false;
    // Without --tcp the value is empty, toInt gives 0 and false, and the check below is skipped
    // because --tcp is not set. "--tcp 70000" parses but is refused as above 65535.
    const int tcpPort = parser.value(tcp).toInt(&portIsNumber);
    if (parser.isSet(tcp) && (!portIsNumber || tcpPort < 0 || tcpPort > 65535))
        return usage(QStringLiteral("--tcp PORT takes a port number from 0 to 65535, not \"%1\"")
                         .arg(parser.value(tcp)));
    const QFileInfo stateFile(parser.value(state));
    // Only an existing folder is refused; a path that does not exist yet is accepted.
    if (parser.isSet(state) && stateFile.isDir())
        return usage(QStringLiteral("--state FILE names a folder: %1").arg(parser.value(state)));
    const QFileInfo renderDir(parser.value(render));
    // A missing path is accepted; an existing path that is not a folder is refused.
    if (parser.isSet(render) && renderDir.exists() && !renderDir.isDir())
        return usage(QStringLiteral("--render DIR names a file, not a folder: %1").arg(parser.value(render)));

    // With the defaults this starts as devices=0;speed=115200;version=54 once joined; optional
    // entries follow only when their option was given.
    QStringList setup{QStringLiteral("devices=") + parser.value(devices),
                      QStringLiteral("speed=") + parser.value(speed),
                      QStringLiteral("version=") + parser.value(version)};
    if (parser.isSet(wireTime))
        setup << QStringLiteral("wiretime=1");
    // Each --fault adds its own fault= entry, in the order given.
    for (const QString& name : parser.values(fault))
        setup << QStringLiteral("fault=") + name;
    if (parser.isSet(delay))
        setup << QStringLiteral("delay=") + parser.value(delay);
    if (parser.isSet(fontStart))
        setup << QStringLiteral("fontstart=") + parser.value(fontStart);
    if (parser.isSet(fontBlock))
        setup << QStringLiteral("fontblock=") + parser.value(fontBlock);
    LineOptions line;
    QString error;
    // Rejections of the setup come back in error and end the run with the usage exit code 2.
    if (!LineOptions::parse(setup.join(u';'), line, &error))
        return usage(error);

    LineServer::Options options;
    options.tcp = parser.isSet(tcp);
    options.tcpPort = tcpPort;
    options.linkPath = parser.value(link);
    // The same --speed text that went into the setup string, read again as a number for the host
    // side.
    options.hostBaud = parser.value(speed).toInt();
    options.statePath = parser.value(state);
    options.renderDir = parser.value(render);

    LineServer server(line, options);
    // An empty result means start failed and error says why; this exits with 1, apart from the
    // usage code 2.
    const QString where = server.start(&error);
    if (where.isEmpty()) {
        std::fprintf(stderr, "captionsim: %s\n", qPrintable(error));
        return 1;
    }
    // Printed and flushed before run blocks, so a process reading stdout gets the address at once.
    std::fprintf(stdout, "%s\n", qPrintable(where));
    std::fflush(stdout);
    // run's result becomes the program's exit code.
    return server.run();
}
