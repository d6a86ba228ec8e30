#include <gtest/gtest.h>

#include "core/fatal.h"
#include "core_fixture.h"

namespace {

class FatalDeath : public coretest::TempFolders {};

void SayHook() { fputs("hook ran\n", stderr); }

TEST_F(FatalDeath, WritesTheErrorFileAndEndsWithCodeOne) {
  SetFatalErrorHook(SayHook);
  EXPECT_EXIT(FatalFileError(u"fonts/small.fnt"), ::testing::ExitedWithCode(1), "hook ran");
  SetFatalErrorHook(nullptr);
  EXPECT_EQ(coretest::ReadNative(program_ / "granary_error.txt"),
            "Failed to open file:\nfonts/small.fnt\nexiting application.");
}

}  // namespace
