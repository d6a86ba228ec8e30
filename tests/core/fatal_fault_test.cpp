// A file noted as present but unusable is told as what it is by the fatal stop, in the
// error file as in the box; any other name is still told as missing.
#include <gtest/gtest.h>

#include <string>

#include "core/fatal.h"
#include "core_fixture.h"

namespace {

class FatalFaultDeath : public coretest::TempFolders {};

TEST_F(FatalFaultDeath, TheErrorFileSaysWhatIsWrongWithTheNotedFile) {
  const struct {
    FileFault fault;
    const char* detail;
    const char16_t* stopped;  // the name the stop is for
    std::string text;
  } cases[] = {
      {FileFault::kUnsupportedBitmap, "RLE8 compression", u"GFX\\Tiles_0.BMP",
       "Unsupported bitmap file:\nGFX\\Tiles_0.BMP\nRLE8 compression\nexiting application."},
      {FileFault::kDamagedMember, "", u"story/story.rpg",
       "Damaged file in the data pack:\nstory/story.rpg\nexiting application."},
      // Noted for another file: this one is missing.
      {FileFault::kDamagedMember, "", u"gfx/tiles_1.bmp",
       "Failed to open file:\ngfx/tiles_1.bmp\nexiting application."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::u16string noted = c.fault == FileFault::kUnsupportedBitmap ? u"gfx/tiles_0.bmp" : u"Story\\story.rpg";
    EXPECT_EXIT(
        {
          NoteFileFault(noted, c.fault, c.detail);
          FatalFileError(c.stopped);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(coretest::ReadNative(program_ / "granary_error.txt"), c.text);
  }
}

}  // namespace
