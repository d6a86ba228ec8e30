// A damaged font file stops the program with a message that names the font file read,
// never an empty or garbled name taken out of it.
#include <gtest/gtest.h>

#include "blit_test_util.h"
#include "gfx/font.h"

namespace {

using DamagedFont = CachesFixture;

TEST_F(DamagedFont, TheStopNamesTheFontFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  mfs.Add(u"fonts/chars.txt", "ab");
  struct Case {
    const char16_t* name;
    const char* content;
    const char* expected;  // in the message on stderr
  } cases[] = {
      // No glyph sprite named (a file cut after its first lines).
      {u"nosprite", "Chars = \"fonts/chars.txt\"\nMode = MAGENTA\n", "Failed to open file:\n  fonts/nosprite.fnt\n"},
      {u"empty", "", "Failed to open file:\n  fonts/empty.fnt\n"},
      // A control byte in the character file's name is shown escaped.
      {u"control", "Chars = \"fonts/\x01x.txt\"\nSprite = \"fonts/a.spr\"\n", "fonts/\\\\x01x.txt"},
  };
  for (const Case& c : cases) {
    std::string n(c.name, c.name + std::char_traits<char16_t>::length(c.name));
    mfs.Add(u"fonts/" + std::u16string(c.name) + u".fnt", c.content);
    Font font;
    EXPECT_EXIT(Font_Load(&font, c.name, 0), testing::ExitedWithCode(1), c.expected) << n;
  }
}

}  // namespace
