#pragma once

// What several fuzz targets need around the code they feed.
#include "edges/operator.h"

#include <QGuiApplication>
#include <QtGlobal>

#if defined(__SANITIZE_ADDRESS__)
#define CAPTIONDESK_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CAPTIONDESK_LEAK_CHECKS 1
#endif
#endif
#ifdef CAPTIONDESK_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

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

// While it lives, what this thread allocates is no leak: for drawing texts, where Qt's FreeType
// font engine keeps every glyph it loads in a cache that LeakSanitizer cannot follow, so that each
// new glyph would read as a leak of the input that first drew it.
class FontCacheAllowance {
public:
#ifdef CAPTIONDESK_LEAK_CHECKS
    FontCacheAllowance() {
        __lsan_disable();
    }
    ~FontCacheAllowance() {
        __lsan_enable();
    }
#else
    FontCacheAllowance() {}
    ~FontCacheAllowance() {}
#endif
    FontCacheAllowance(const FontCacheAllowance&) = delete;
    FontCacheAllowance& operator=(const FontCacheAllowance&) = delete;
};

} // namespace cdesk::fuzz
