/*
 * Tests the reading and writing of static text parameters: an eleven-line CRLF file for each
 * static mode (loadStaticParams), a five-line char file (saveCharParams and loadCharParams), and
 * loadStaticRow, which applies the char file on top of the mode file. A file with the wrong number
 * of lines is refused and leaves the parameters as they were. In a mode file, a value that names
 * no entry keeps its field; in the char file, a bad value ends loading at that line.
 */
#include "settings/settingsstore.h"
#include "support/qtprinters.h"
#include "text/statictextparams.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace cdesk;

namespace {

struct StaticParamsFiles : ::testing::Test {
    QTemporaryDir dir;
    SettingsStore store{dir.path()};
    StaticParamsFiles() { store.ensureSaveFolder(); }
};

} // namespace

TEST_F(StaticParamsFiles, ElevenLinesApplyTheirReadBackValues) {
    // option, font, brightness, dot size, spacing, offset, position, list 22, list 23, background, bold
    store.writeWhole("jz_zkxia_cs.txt", "0\r\n4\r\n6\r\n40\r\n9\r\n12\r\n200\r\n3\r\n3\r\n2\r\n1");
    StaticTextParams params;
    // Mode 3 is the small mode, which reads jz_zkxia_cs.txt.
    ASSERT_TRUE(loadStaticParams(store, 3, params));
    StaticTextParams expected;
    expected.brightness = 6;
    expected.dotSize = "40";
    expected.lineSpacing = 9;
    expected.horizontalOffset = 12;
    expected.verticalPosition = "200";
    expected.background = 2;
    expected.bold = true;
    EXPECT_EQ(params, expected) << "lines 1, 2, 8 and 9 are not read back";
    // No jz_zkda_cs.txt has been written, so mode 2 finds nothing and returns false.
    EXPECT_FALSE(loadStaticParams(store, 2, params)) << "the large mode has its own file";
}

TEST_F(StaticParamsFiles, OtherFilesLeaveTheRowAlone) {
    StaticTextParams params;
    // Ten lines is one too few: the whole file is refused and not a single field changes.
    store.writeWhole("jz_zkda_cs.txt", "0\r\n0\r\n1\r\n32\r\n1\r\n1\r\n100\r\n0\r\n0\r\n1"); // ten lines
    EXPECT_FALSE(loadStaticParams(store, 2, params));
    EXPECT_EQ(params, StaticTextParams{});

    // Values that name no entry keep their fields.
    store.writeWhole("jz_zkda_cs.txt", "0\r\n0\r\n10\r\n32\r\n17\r\n73\r\n100\r\n0\r\n0\r\n17\r\n2");
    ASSERT_TRUE(loadStaticParams(store, 2, params));
    StaticTextParams expected;
    expected.verticalPosition = "100";
    EXPECT_EQ(params, expected);
}

TEST_F(StaticParamsFiles, CharParamsRoundTripAndStopAtABadValue) {
    StaticTextParams saved;
    saved.lineSpacing = 2;
    saved.horizontalOffset = 70;
    saved.verticalPosition = "300";
    saved.brightness = 9;
    saved.background = 0;
    // The char file holds spacing, offset, position, brightness and background; bold is not among
    // them.
    saveCharParams(store, saved);
    StaticTextParams loaded;
    ASSERT_TRUE(loadCharParams(store, loaded));
    EXPECT_EQ(loaded, saved);

    store.writeWhole("jz_char_cs.txt", "1\r\n2\r\n150.5\r\n99\r\n3");
    StaticTextParams partial;
    // Loading that stops part way still returns true, with the fields before the bad value
    // applied.
    ASSERT_TRUE(loadCharParams(store, partial));
    EXPECT_EQ(partial.lineSpacing, 1);
    EXPECT_EQ(partial.horizontalOffset, 2);
    EXPECT_EQ(partial.verticalPosition, "150"); // back as a whole number, halves to even
    EXPECT_EQ(partial.brightness, 0);           // 99 names no entry: loading ends here
    EXPECT_EQ(partial.background, 16);

    // Four lines is one short: refused, returns false, and nothing changes.
    store.writeWhole("jz_char_cs.txt", "1\r\n2\r\n3\r\n4");
    StaticTextParams untouched;
    EXPECT_FALSE(loadCharParams(store, untouched));
    EXPECT_EQ(untouched, StaticTextParams{});
}

// The mode file sets spacing 8, position 100, brightness 2, background 4 and bold; the char file
// then replaces the first four with 1, 120, 3 and 5.
TEST_F(StaticParamsFiles, TheCharFileOverridesTheModeFile) {
    store.writeWhole("jz_zkda_cs.txt", "255\r\n0\r\n2\r\n32\r\n8\r\n8\r\n100\r\n0\r\n0\r\n4\r\n1");
    store.writeWhole("jz_char_cs.txt", "1\r\n1\r\n120\r\n3\r\n5");
    StaticTextParams params;
    loadStaticRow(store, 2, params);
    EXPECT_EQ(params.lineSpacing, 1);
    EXPECT_EQ(params.verticalPosition, "120");
    EXPECT_EQ(params.brightness, 3);
    EXPECT_EQ(params.background, 5);
    EXPECT_TRUE(params.bold) << "only the mode file holds the bold box";
}
