#pragma once

// What the benchmarks share: an operator who sees nothing, and the main that runs them inside a
// Qt application of the kind they need.
#include "edges/operator.h"

#include <QFile>
#include <QString>
#include <benchmark/benchmark.h>

namespace cdesk::bench {

// Answers every question "No" and keeps the last message, for a benchmark that fails.
class QuietOperator final : public Operator {
public:
    void message(const QString& text, const QString&, Icon) override { last = text; }
    bool ask(const QString&, const QString&, Icon, bool) override { return false; }
    QString chooseFile(const QString&, const QString&, const QString&) override { return {}; }
    void showStatus(const QString&) override {}
    void hideStatus() override {}
    void beep() override {}
    void processEvents() override {}
    QString last;
};

// Resident memory (KiB) of a process, this one unless a pid is given, from /proc; -1 when it
// can't be read.
inline qint64 residentKiB(qint64 pid = 0) {
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Runs the registered benchmarks inside an App (QCoreApplication, or a QGuiApplication or
// QApplication on the offscreen platform, which needs no display).
template <typename App> int runBenchmarks(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace cdesk::bench
