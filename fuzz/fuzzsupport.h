#pragma once

// What several fuzz targets need around the code they feed.
#include "edges/operator.h"

#include <QGuiApplication>
#include <QtGlobal>

namespace cdesk::fuzz {

// An operator nobody watches, for the targets that read files the way the program's panels do:
// every question is answered no, every message dropped.
class SilentOperator final : public Operator {
public:
    void message(const QString&, const QString&, Icon) override {}
    bool ask(const QString&, const QString&, Icon, bool) override { return false; }
    QString chooseFile(const QString&, const QString&, const QString&) override { return {}; }
    void showStatus(const QString&) override {}
    void hideStatus() override {}
    void beep() override {}
    void processEvents() override {}
};

// Drawing texts and pictures needs the fonts of an application; on no screen.
inline void startGuiApplication(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
}

} // namespace cdesk::fuzz
