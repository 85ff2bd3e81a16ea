/*
 * Installs a Qt message handler that drops two known session notices and passes every other
 * message to the handler that was there before, or to stderr.
 */
#include "settings/quietqtnotices.h"

#include <QString>
#include <QTextStream>
#include <QtGlobal>

namespace cdesk {

namespace {

QtMessageHandler g_previous = nullptr;

bool isSessionNotice(QtMsgType type, const QString& text) {
    // By enum order only debug and warning messages can match; critical, fatal and info messages
    // always pass on.
    return type < QtCriticalMsg && (text.startsWith(QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR")) ||
                                    text.startsWith(QStringLiteral("This plugin does not support")));
}

void filterNotices(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (isSessionNotice(type, text))
        return;
    if (g_previous) {
        g_previous(type, context, text);
        return;
    }
    // With no earlier handler, the message is formatted by Qt's message pattern and written to
    // stderr.
    QTextStream(stderr) << qFormatLogMessage(type, context, text) << Qt::endl;
}

} // namespace

void quietQtNotices() {
    const QtMessageHandler previous = qInstallMessageHandler(filterNotices);
    // A second call would get filterNotices back as the previous handler; keeping that would make
    // it call itself without end.
    if (previous != filterNotices)
        g_previous = previous;
}

} // namespace cdesk
