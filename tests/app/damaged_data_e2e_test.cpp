// The whole program, headless, on a demo copy with one data file changed: extreme numbers
// are taken without undefined arithmetic (the sanitizer build stops on any), and a stop
// caused by a damaged file names that file (and where a name came from).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/mem.h"
#include "e2e_support.h"

namespace {

namespace fs = std::filesystem;
using e2e::BreakCrc;
using e2e::Put16;
using e2e::Put32;
using e2e::DataFile;
using e2e::WriteBytes;




// An 8 x 8 two-colour bitmap of 1 bit per pixel, its headers written field by field.
std::string OneBitBmp() {
  std::string b = "BM";
  Put32(b, 54 + 8 + 32);
  Put32(b, 0);
  Put32(b, 54 + 8);  // pixel data offset
  Put32(b, 40);      // information header size
  Put32(b, 8);
  Put32(b, 8);
  Put16(b, 1);  // planes
  Put16(b, 1);  // bits per pixel
  Put32(b, 0);  // no compression
  Put32(b, 32);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, 2);  // colours used
  Put32(b, 0);
  Put32(b, 0x00000000);
  Put32(b, 0x00FFFFFF);
  for (int row = 0; row < 8; ++row) Put32(b, row % 2 ? 0xAA : 0x55);
  return b;
}


// The developer start into walking (past the storyteller on the start cell, see RunCase),
// then the walk that meets the crow and strikes until the fight is won.
std::string FightScript() {
  std::string s =
      "at 5100 key down 40\nat 6700 key up 40\nat 6700 key down 39\nat 12000 key up 39\n";
  for (int t = 12500; t < 24000; t += 600)
    s += "at " + std::to_string(t) + " key down 13\nat " + std::to_string(t + 50) + " key up 13\n";
  return s + "at 28000 close\nuntil 29000\n";
}

// From the title to the main menu's character selection, then the game closed.
std::string CharacterSelectionScript() {
  return "at 5000 pen down 158 72\nat 5050 pen up 158 72\nat 7000 close\nuntil 8000\n";
}

// A data file of the demo with `from` changed to `to` (once), written loose into `root`.
void ChangeDataFile(const fs::path& root, const char* name, const std::string& from, const std::string& to) {
  std::string text = DataFile(root, name);
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << name << ":\n" << text;
  text.replace(at, from.size(), to);
  std::string path = name;
  for (char& ch : path)
    if (ch == '\\') ch = '/';
  WriteBytes(root / path, text);
}

// Opens the hero's book, waits, closes it and the game.
std::string BookScript() {
  return "at 5100 key down 194\nat 5150 key up 194\nat 7000 key down 193\nat 7050 key up 193\n"
         "at 8000 close\nuntil 9000\n";
}

struct Case {
  const char* name;
  std::function<void(const fs::path& root)> damage;
  std::string script;
  int code;
  std::vector<std::string> wanted;    // in "granary_error.txt", in order
  std::vector<std::string> unwanted;  // anywhere in it or in the output
  bool walking = true;                // started into walking; else at the title, `script` as it is
};

void RunCase(const Case& c) {
  SCOPED_TRACE(c.name);
  const fs::path dir = e2e::RunFolder(std::string("e2e_damaged_") + c.name);
  c.damage(dir / "root");
  EXPECT_EQ(c.walking ? e2e::RunHeadless(dir, "--start-walking", "run.txt", e2e::PastTheStoryteller(c.script))
                      : e2e::RunHeadless(dir, "", "run.txt", c.script),
            c.code);
  const std::string written = e2e::ReadAll(dir / "root" / "granary_error.txt");
  const std::string out = e2e::ReadAll(dir / "out.txt");
  size_t at = 0;
  for (const std::string& w : c.wanted) {
    const size_t found = written.find(w, at);
    EXPECT_NE(found, std::string::npos) << "wanted \"" << w << "\" in:\n" << written << "\noutput:\n" << out;
    if (found != std::string::npos) at = found + w.size();
  }
  for (const std::string& u : c.unwanted) {
    EXPECT_EQ(written.find(u), std::string::npos) << written;
    EXPECT_EQ(out.find(u), std::string::npos) << out;
  }
  if (c.code == 0) {
    EXPECT_FALSE(fs::exists(dir / "root" / "granary_error.txt")) << written;
  }
}

TEST(HeadlessDamagedData, ExtremeNumbersAreTakenWithoutOverflow) {
  const std::vector<std::string> sanitizer = {"runtime error", "AddressSanitizer", "overflow"};
  const Case cases[] = {
      {"chardist_huge",
       [](const fs::path& r) {
         WriteBytes(r / "fonts" / "font1.fnt",
                    "Chars = \"fonts\\\\chars.txt\"\nSprite = \"fonts\\\\font1.spr\"\nMode = MAGENTA\n"
                    "CharDist = 99999999999999999999\n");
       },
       BookScript(), 0, {}, sanitizer},
      {"chardist_min",
       [](const fs::path& r) {
         WriteBytes(r / "fonts" / "font1.fnt",
                    "Chars = \"fonts\\\\chars.txt\"\nSprite = \"fonts\\\\font1.spr\"\nMode = MAGENTA\n"
                    "CharDist = -2147483648\n");
       },
       BookScript(), 0, {}, sanitizer},
      {"playerpos_min",
       [](const fs::path& r) {
         WriteBytes(r / "combat" / "combat_layout.ini",
                    "[COMBAT]\nEnemyPos = 40, 70\nPlayerPos = -2147483648, 80\nenemy_hp_bg = 8, 28\n"
                    "enemy_left_mark = 2147483647, -2147483648, 2147483647\nplayer_hp_bg = 220, 28\n"
                    "player_right_mark = -2147483648, 2147483647, -2147483648\ncritical_mark = 300, 44\n"
                    "min_mark = 300, 150\nEnemyCritMark = 4, 44\nEnemyMinMark = 4, 150\n"
                    "NextEnemyActionHelp = 150, 24\nEffectLayer = 0, 30, 320, 170\n");
       },
       FightScript(), 0, {}, sanitizer},
      {"inv_layer_min",
       [](const fs::path& r) {
         const std::string layout = DataFile(r, "layout.ini");
         std::string changed = layout;
         const size_t at = changed.find("layer = 0, 0, 320, 240");
         ASSERT_NE(at, std::string::npos) << layout;
         changed.replace(at, 22, "layer = -2147483648, 2147483647, 2147483647, -2147483648");
         WriteBytes(r / "layout.ini", changed);
       },
       BookScript(), 0, {}, sanitizer},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(HeadlessDamagedData, AStopNamesTheDamagedFile) {
  const Case cases[] = {
      // An effect script cut in half: its picture key is gone, the default is not there.
      {"effect_cut",
       [](const fs::path& r) { WriteBytes(r / "effects" / "sparks.txt", "[sparks]\nType = PART"); },
       FightScript(), 1, {"Failed to open file:\n", "kakukk\n", "while reading effects\\sparks.txt\n",
                          "exiting application."}, {}},
      // A side file of the story whose pack member fails its check.
      {"side_crc",
       [](const fs::path& r) {
         std::string zip = e2e::ReadAll(r / "data.zip");
         ASSERT_TRUE(BreakCrc(&zip, "Story/00.itm"));
         WriteBytes(r / "data.zip", zip);
       },
       FightScript(), 1, {"Damaged file in the data pack:\n", "Story/00.itm\n", "exiting application."},
       {"story.rpg"}},
      // An empty picture name in the walking HUD's layout.
      {"walk_spr_empty",
       [](const fs::path& r) {
         std::string def = DataFile(r, "menus\\walk\\walk.def");
         const size_t at = def.find("SPR=\"menus\\walk\\btn_menu.spr\"");
         ASSERT_NE(at, std::string::npos) << def;
         def.replace(at, 30, "SPR=\"\"");
         WriteBytes(r / "menus" / "walk" / "walk.def", def);
       },
       FightScript(), 1, {"Failed to open file:\n(an empty name)\n", "named in menus/walk/walk.def, line 4\n",
                          "exiting application."}, {}},
      // A picture name of binary bytes in the fight's layout.
      {"combat_spr_binary",
       [](const fs::path& r) {
         std::string def = DataFile(r, "combat\\combat.def");
         const size_t at = def.find("SPR=\"combat\\btn_attack.spr\"");
         ASSERT_NE(at, std::string::npos) << def;
         def.replace(at, 27, std::string("SPR=\"\x01\x02\xfe", 8) + "\"");
         WriteBytes(r / "combat" / "combat.def", def);
       },
       FightScript(), 1, {"Failed to open file:\n", "named in combat/combat.def, line 3\n", "exiting application."},
       {}},
      // A gauge marker drawn with 1 bit per pixel: an empty picture of its size stands in,
      // and the fight goes on.
      {"marker_1bit",
       [](const fs::path& r) { WriteBytes(r / "combat" / "left_mark.bmp", OneBitBmp()); },
       FightScript(), 0, {}, {"Unsupported bitmap file", "Failed to open file", "exiting application."}},
  };
  for (const Case& c : cases) RunCase(c);
}

// A name read out of a damaged file is told with the file that held it, and the files
// that named that one, up to the layout or list that started the reading.
TEST(HeadlessDamagedData, AStopNamesTheFileThatHeldTheName) {
  const Case cases[] = {
      // A sprite definition of the character selection, cut inside its picture's name.
      {"spr_cut",
       [](const fs::path& r) { WriteBytes(r / "menus" / "main" / "played1.spr", "bmp = \"menus\\main\\playe"); },
       CharacterSelectionScript(), 1,
       {"Failed to open file:\nmenus\\main\\playe\n", "named in menus\\main\\played1.spr\n",
        "which is named in menus/main/menu.def, line 130\n", "exiting application."},
       {}, false},
      // The storyteller's talk background with an empty picture name.
      {"spr_empty_bmp",
       [](const fs::path& r) { WriteBytes(r / "talk" / "talkbg2b.spr", "bmp = \"\"\nDefFlags = TRANS_COLOR\n"); },
       BookScript(), 1, {"Failed to open file:\ntalk/\n", "named in talk/talkbg2b.spr\n", "exiting application."}, {}},
      // A font file cut inside the name of its character list.
      {"fnt_cut",
       [](const fs::path& r) { WriteBytes(r / "fonts" / "font1.fnt", "; pixel font font1, 2 frame(s)\nChars = \"font"); },
       BookScript(), 1, {"Failed to open file:\nfont\n", "named in fonts/font1.fnt\n", "exiting application."}, {}},
      // The book's layout with the closing quote of a sprite name turned into another byte:
      // the name runs on over the rest of the line.
      {"def_quote_broken",
       [](const fs::path& r) {
         ChangeDataFile(r, "menus\\inv\\inv.def", "SPR=\"talk\\heroface.spr\"", "SPR=\"talk\\heroface.spr\x01");
       },
       BookScript(), 1,
       {"Failed to open file:\ntalk\\heroface.spr\\x01 OBJNAME=\n", "named in menus/inv/inv.def, line 3\n",
        "exiting application."},
       {"\x01"}},
      // A layout's font whose glyph sprite is cut inside its picture's name: told up to the
      // line of the menu layout that named the font.
      {"font_spr_cut",
       [](const fs::path& r) { WriteBytes(r / "fonts" / "font_rpg.spr", "bmp = \"fonts\\font_rp"); },
       BookScript(), 1,
       {"Failed to open file:\nfonts\\font_rp\n", "named in fonts\\font_rpg.spr\n",
        "which is named in fonts/font_rpg.fnt\n", "which is named in menus/main/menu.def, line 53\n",
        "exiting application."},
       {}},
      // The book's first page with the closing quote of its picture's name broken.
      {"page_img_quote_broken",
       [](const fs::path& r) {
         ChangeDataFile(r, "menus\\inv\\inv.def", "IMG=\"menus\\main\\menubg.bmp\"", "IMG=\"menus\\main\\menubg.bmp\x01");
       },
       BookScript(), 1,
       {"menus\\main\\menubg.bmp\\x01 ALIGN=\n", "named in menus/inv/inv.def, line 2\n", "exiting application."},
       {"\x01"}},
      // Empty entries in the graphics list's character parts.
      {"gfx_list_empty_names",
       [](const fs::path& r) {
         ChangeDataFile(r, "gfx.ini", "npcbody = \"body_0\", \"body_1\"", "npcbody = \"\", \"\"");
         ChangeDataFile(r, "gfx.ini", "npcpremade = \"hero1\"", "npcpremade = \"\"");
       },
       BookScript(), 1, {"Failed to open file:\nnpc/walk_parts/.bmp\n", "named in gfx.ini\n", "exiting application."},
       {}},
      // The effect script's spark picture definition, cut inside its picture's name.
      {"effect_spr_cut", [](const fs::path& r) { WriteBytes(r / "fx" / "spark.spr", "bmp = \"fx\\spa"); },
       FightScript(), 1,
       {"Failed to open file:\nfx\\spa\n", "named in fx\\spark.spr\n", "while reading effects\\sparks.txt\n",
        "exiting application."},
       {}},
      // A font name holding a C1 control byte: told escaped, never raw on the terminal or
      // in the error file.
      {"gfx_font_control_byte",
       [](const fs::path& r) { ChangeDataFile(r, "gfx.ini", "genfont = \"genfont\"", "genfont = \"genfont\x9b\""); },
       BookScript(), 1, {"Failed to open file:\nfonts/genfont\\x9b.fnt\n", "named in gfx.ini\n", "exiting application."},
       {"\x9b"}},
  };
  for (const Case& c : cases) RunCase(c);
}

}  // namespace
