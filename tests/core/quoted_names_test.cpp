// Names taken from data, as the messages quote them: control characters escaped, a name
// that would start a line of its own kept on its line, a very long one cut with a mark;
// and where a name came from, told as a chain of the files that named it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core_fixture.h"
#include "platform/services.h"

namespace {

class QuotedNameDeath : public coretest::TempFolders {};

// No byte of `text` is a C0 control other than a line feed, DEL, or the UTF-8 of a C1
// control (C2 80 to C2 9F).
bool HoldsNoRawControl(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n') || c == 0x7F) return false;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return false;
  }
  return true;
}

TEST_F(QuotedNameDeath, TheStopQuotesANameEscapedAndCut) {
  const std::u16string long_name = u"gfx/" + std::u16string(100099, u'a');  // 100,103 characters
  const struct {
    const char* what;
    std::u16string name;
    std::string line;  // the name's line in "granary_error.txt"
  } cases[] = {
      {"C1 control widened from a byte", u"genfont\u009b", "genfont\\x9b"},
      {"escape sequence", u"\u001b[2Jfonts/a.fnt", "\\x1b[2Jfonts/a.fnt"},
      {"DEL and BEL", u"a\u007fb\u0007", "a\\x7fb\\x07"},
      {"line feed", u"menus/a.spr\nexiting application.", "menus/a.spr\\x0aexiting application."},
      {"carriage return", u"a.spr\rFailed", "a.spr\\x0dFailed"},
      {"printable text beyond ASCII", u"caf\u00e9\u00a0.bmp", "caf\xc3\xa9\xc2\xa0.bmp"},
      {"120 characters, whole", std::u16string(120, u'b'), std::string(120, 'b')},
      {"100,103 characters, cut", long_name, "gfx/" + std::string(116, 'a') + "... (cut, 100103 characters in all)"},
      {"cut among control characters", std::u16string(200, u'\u0001'),
       [] {
         std::string s;
         for (int i = 0; i < 120; ++i) s += "\\x01";
         return s + "... (cut, 200 characters in all)";
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(FatalFileError(c.name), ::testing::ExitedWithCode(1), "");
    const std::string written = coretest::ReadNative(program_ / "granary_error.txt");
    EXPECT_EQ(written, "Failed to open file:\n" + c.line + "\nexiting application.");
    EXPECT_TRUE(HoldsNoRawControl(written)) << written;
  }
}

TEST_F(QuotedNameDeath, TheStopTellsTheChainOfFilesThatNamedTheName) {
  using O = FatalFileOrigin;
  struct Origin {
    std::u16string file;
    int32_t line;
    O::Kind kind;
  };
  const struct {
    const char* what;
    std::vector<Origin> outer_first;
    std::u16string name;
    std::string lines;  // between the name and "exiting application."
  } cases[] = {
      {"a page layout", {{u"menus/main/menu.def", 130, O::kNamedIn}}, u"menus\\main\\x.spr",
       "named in menus/main/menu.def, line 130\n"},
      {"a sprite definition in a page layout",
       {{u"menus/main/menu.def", 130, O::kNamedIn}, {u"menus/main/played1.spr", 0, O::kNamedIn}},
       u"menus\\main\\playe",
       "named in menus/main/played1.spr\nwhich is named in menus/main/menu.def, line 130\n"},
      {"a font's sprite named in gfx.ini",
       {{u"gfx.ini", 0, O::kNamedIn}, {u"fonts/font1.fnt", 0, O::kNamedIn}, {u"fonts/font1.spr", 0, O::kNamedIn}},
       u"fonts/font1.bmp",
       "named in fonts/font1.spr\nwhich is named in fonts/font1.fnt\nwhich is named in gfx.ini\n"},
      {"an effect script's sprite",
       {{u"effects\\sparks.txt", 0, O::kReading}, {u"fx/spark.spr", 0, O::kNamedIn}}, u"fx/spar",
       "named in fx/spark.spr\nwhile reading effects\\sparks.txt\n"},
      // A font file without its sprite key stops for the font file itself.
      {"the stopped file is not its own origin",
       {{u"gfx.ini", 0, O::kNamedIn}, {u"fonts/font1.fnt", 0, O::kNamedIn}}, u"Fonts\\FONT1.fnt",
       "named in gfx.ini\n"},
      {"one file named twice in a row is told once",
       {{u"menus/a.def", 4, O::kNamedIn}, {u"menus/a.def", 0, O::kNamedIn}}, u"x.bmp", "named in menus/a.def, line 4\n"},
      {"four origins give three lines, the outermost last",
       {{u"a.def", 2, O::kNamedIn}, {u"b.spr", 0, O::kNamedIn}, {u"c.fnt", 0, O::kNamedIn}, {u"d.spr", 0, O::kNamedIn}},
       u"e.bmp", "named in d.spr\nwhich is named in c.fnt\nwhich goes back to a.def, line 2\n"},
      {"an origin's name is quoted as names are", {{u"menus/\nfake line", 3, O::kNamedIn}}, u"x.bmp",
       "named in menus/\\x0afake line, line 3\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          std::vector<std::unique_ptr<O>> alive;
          for (const Origin& o : c.outer_first) alive.push_back(std::make_unique<O>(o.file, o.line, o.kind));
          FatalFileError(c.name);
        },
        ::testing::ExitedWithCode(1), "");
    const std::string written = coretest::ReadNative(program_ / "granary_error.txt");
    const std::string name_line = std::string(c.name.begin(), c.name.end()) + "\n";
    EXPECT_EQ(written, "Failed to open file:\n" + name_line + c.lines + "exiting application.");
  }
  // Once the origins are gone, a stop has none.
  EXPECT_EQ(FatalOriginLines(u"x.bmp"), u"");
}

TEST(QuotedNames, DebugLinesAndBoxesHoldNoRawControl) {
  const struct {
    const char* what;
    std::string raw;
    std::string logged;
  } lines[] = {
      {"C1 byte", "genfont\x9b\n", "genfont\\x9b\n"},
      {"C1 as UTF-8", "genfont\xc2\x9b\n", "genfont\\x9b\n"},
      {"escape and carriage return", "a\x1b[2J\rb\n", "a\\x1b[2J\\x0db\n"},
      {"tab and UTF-8 text stay", "caf\xc3\xa9\tok\n", "caf\xc3\xa9\tok\n"},
      {"a cut UTF-8 sequence", "ab\xe2\x82\n", "ab\\xe2\\x82\n"},
  };
  for (const auto& l : lines) {
    SCOPED_TRACE(l.what);
    plat::ClearDebugLog();
    plat::DebugOutput(l.raw);
    EXPECT_EQ(plat::DebugLog(), l.logged);
  }
  plat::ClearDebugLog();
  // A name in a debug line keeps to its line and is cut like any quoted name.
  EXPECT_EQ(plat::QuoteNameA("fx\nspark\x9b"), "fx\\x0aspark\\x9b");
  EXPECT_EQ(plat::QuoteNameA(std::string(121, 'z')), std::string(120, 'z') + "... (cut, 121 characters in all)");

  plat::ClearRecordedMessageBoxes();
  plat::MessageBox(u"The layout file\nmenus/\u009b[1m.def\nholds no pages.", u"Er\u001bror", plat::MB_OK_);
  ASSERT_EQ(plat::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(plat::RecordedMessageBoxes()[0].text, u"The layout file\nmenus/\\x9b[1m.def\nholds no pages.");
  EXPECT_EQ(plat::RecordedMessageBoxes()[0].caption, u"Er\\x1bror");
  plat::ClearRecordedMessageBoxes();
}

}  // namespace
