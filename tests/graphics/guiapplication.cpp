#include "support/guiapplication.h"

#include <gtest/gtest.h>

namespace {

// Fonts and text drawing need a QGuiApplication; the offscreen platform needs no display.
class GuiApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { cdesk::test::ensureGuiApplication(); }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new GuiApplicationEnvironment);

} // namespace
