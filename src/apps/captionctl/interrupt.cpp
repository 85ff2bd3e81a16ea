#include "interrupt.h"

#include "link/stoprequest.h"

#include <QByteArray>
#include <atomic>
#include <cstring>
#include <unistd.h>

namespace cdesk {

namespace {

std::atomic<StopRequest*> g_stop{nullptr};
// The warning in UTF-8, made before any signal can come: a handler may only copy bytes out.
char g_warning[256];
size_t g_warningSize = 0;

extern "C" void onInterrupt(int) {
    StopRequest* stop = g_stop.load();
    if (!stop || stop->raise() < StopRequest::kNow)
        return;
    if (stop->midFrame() && ::write(STDERR_FILENO, g_warning, g_warningSize) < 0) {
        // Nothing more can be said.
    }
    ::_exit(kExitInterrupted);
}

} // namespace

InterruptHandler::InterruptHandler(StopRequest& stop) {
    // On a terminal a progress line may stand unfinished: the warning starts a line of its own.
    const QByteArray warning = (isatty(STDERR_FILENO) ? QByteArray("\n") : QByteArray()) +
                               abortedFrameText().toUtf8() + QByteArray("\n");
    g_warningSize = std::min(sizeof g_warning, static_cast<size_t>(warning.size()));
    std::memcpy(g_warning, warning.constData(), g_warningSize);
    g_stop.store(&stop);
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    // Each handler runs with both signals held, so a SIGINT and a SIGTERM cannot interleave.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaction(SIGINT, &action, &m_previousInt);
    sigaction(SIGTERM, &action, &m_previousTerm);
}

InterruptHandler::~InterruptHandler() {
    sigaction(SIGINT, &m_previousInt, nullptr);
    sigaction(SIGTERM, &m_previousTerm, nullptr);
    g_stop.store(nullptr);
}

} // namespace cdesk
