/*
 * Checks the fatal file stop: it runs a hook set beforehand, writes its message to
 * granary_error.txt in the program folder, shows it in a box under the game title, and exits with
 * code 1.
 */
#include <gtest/gtest.h>

#include "core/fatal.h"
#include "core_fixture.h"
#include "support/box_probe.h"

namespace {

class FatalDeath : public coretest::TempFolders {};

void SayHook() { fputs("hook ran\n", stderr); }

TEST_F(FatalDeath, WritesTheErrorFileAndEndsWithCodeOne) {
  SetFatalErrorHook(SayHook);
  // The death test runs the stop in a child process, so the hook's stderr line is what gets
  // matched.
  EXPECT_EXIT(FatalFileError(u"fonts/small.fnt"), ::testing::ExitedWithCode(1), "hook ran");
  // Cleared so later tests run no hook.
  SetFatalErrorHook(nullptr);
  EXPECT_EQ(coretest::ReadNative(program_ / "granary_error.txt"),
            "Failed to open file:\nfonts/small.fnt\nexiting application.");
}

TEST_F(FatalDeath, ShowsTheTextInAnExclamationBoxUnderTheGameTitle) {
  testsupport::ScopedBoxProbe boxes;
  EXPECT_EXIT(FatalFileError(u"menu\\main.def"), ::testing::ExitedWithCode(1),
              testsupport::BoxLine("Dunmar 'Iron Meadow'", 0x30,
                                   "Failed to open file:\nmenu\\main.def\nexiting application."));
}

}  // namespace
