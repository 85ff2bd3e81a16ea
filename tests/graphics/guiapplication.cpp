#include "guiapplication.h"

#include "support/guiapplication.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// Fonts and text drawing need a QGuiApplication; the offscreen platform needs no display.
class GuiApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!QCoreApplication::instance())
            qputenv("QT_FONT_DPI", QByteArray::number(cdesk::test::kTestScreenDotsPerInch));
        cdesk::test::ensureGuiApplication();
    }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new GuiApplicationEnvironment);

} // namespace
