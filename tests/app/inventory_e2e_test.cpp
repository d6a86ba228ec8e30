// End to end on the demo data, headless, with the developer start into walking: the
// player opens the hero's book with its key, taps the weapon line of the sheet to reach
// the item grid, the armour tab, the worn leather coat and "Use", which takes the coat off
// with a message; closes the book, opens the zoom map with its key and closes it again.
// Captures show each screen; the save written at the end holds the coat in the pack,
// no longer worn.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/filesystem.h"
#include "e2e_support.h"
#include "platform/files.h"
#include "story/save_game.h"
#include "story/story_world.h"
#include "world/hero.h"
#include "world/region.h"

namespace {

namespace fs = std::filesystem;

struct Capture {
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* At(uint32_t x, uint32_t y) const { return &rgb[(size_t(y) * w + x) * 3]; }
};

// A PNG that the headless capture wrote (8-bit RGB, filter 0 rows).
bool ReadCapture(const fs::path& file, Capture* c) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), {});
  if (png.size() < 33) return false;
  auto be32 = [&](size_t o) { return uint32_t(png[o]) << 24 | uint32_t(png[o + 1]) << 16 | uint32_t(png[o + 2]) << 8 | png[o + 3]; };
  c->w = be32(16);
  c->h = be32(20);
  std::vector<uint8_t> z;
  for (size_t off = 8; off + 12 <= png.size();) {
    const uint32_t len = be32(off);
    if (off + 12 + len > png.size()) return false;
    if (std::string(reinterpret_cast<const char*>(&png[off + 4]), 4) == "IDAT")
      z.insert(z.end(), png.begin() + long(off + 8), png.begin() + long(off + 8 + len));
    off += 12 + len;
  }
  std::vector<uint8_t> raw(size_t(c->h) * (1 + size_t(c->w) * 3));
  uLongf n = raw.size();
  if (uncompress(raw.data(), &n, z.data(), z.size()) != Z_OK || n != raw.size()) return false;
  c->rgb.clear();
  for (uint32_t y = 0; y < c->h; ++y)
    c->rgb.insert(c->rgb.end(), raw.begin() + long(y * (1 + c->w * 3) + 1), raw.begin() + long((y + 1) * (1 + c->w * 3)));
  return true;
}

size_t Differing(const Capture& a, const Capture& b) {
  size_t n = 0;
  for (size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i) n += a.rgb[i] != b.rgb[i];
  return n;
}

// Whether every pixel of the rectangle is black.
bool Black(const Capture& c, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  for (uint32_t y = y0; y < y1; ++y)
    for (uint32_t x = x0; x < x1; ++x)
      if (c.At(x, y)[0] != 0 || c.At(x, y)[1] != 0 || c.At(x, y)[2] != 0) return false;
  return true;
}

int RunDunmar(const fs::path& dir, const std::string& script) {
  std::ofstream(dir / "run.txt") << script;
  const std::string cmd = std::string(DUNMAR_EXE) + " --headless --start-walking --root " + (dir / "root").string() +
                          " --script " + (dir / "run.txt").string() + " --capture " + (dir / "cap").string() +
                          " >>" + (dir / "out.txt").string() + " 2>&1";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(InventoryEndToEnd, TheBookTakesTheCoatOffAndTheZoomMapShowsTheLevel) {
  const fs::path dir = fs::path(::testing::TempDir()) / "dunmar_inventory_e2e";
  fs::remove_all(dir);
  fs::create_directories(dir / "cap");
  fs::copy(DEMO_DIR, dir / "root", fs::copy_options::recursive);
  fs::remove_all(dir / "root" / "savegame");
  // The new game's save, used as an autosave, makes the second run save when it closes.
  ASSERT_EQ(RunDunmar(dir, "at 5000 close\nuntil 6000\n"), 0);
  ASSERT_TRUE(fs::exists(dir / "root" / "savegame" / "newgame.gam"));
  fs::copy_file(dir / "root" / "savegame" / "newgame.gam", dir / "root" / "savegame" / "autosave.gam");

  // Virtual keys: 194 the second application button (the book), 193 the first (closes
  // the grid), 195 the third (the zoom map). Taps are screen pixels of the demo's pages:
  // the sheet's "Weapon" line, the "Armour" tab, the grid's first cell, "Use".
  ASSERT_EQ(RunDunmar(dir, e2e::PastTheStoryteller("at 5000 capture walk.png\n"
                           "at 5100 key down 194\nat 5150 key up 194\n"
                           "at 6500 capture sheet.png\n"
                           "at 6600 pen down 60 134\nat 6650 pen up 60 134\n"
                           "at 7000 capture grid.png\n"
                           "at 7100 pen down 194 108\nat 7150 pen up 194 108\n"
                           "at 7300 pen down 64 46\nat 7350 pen up 64 46\n"
                           "at 7400 pen down 56 219\nat 7450 pen up 56 219\n"
                           "at 7700 capture used.png\n"
                           "at 8000 key down 193\nat 8050 key up 193\n"
                           "at 9500 capture back.png\n"
                           "at 9600 key down 195\nat 9650 key up 195\n"
                           "at 11000 capture zoom.png\n"
                           "at 11100 key down 195\nat 11150 key up 195\n"
                           "at 12500 capture after.png\n"
                           "at 12600 close\n"
                           "until 13000\n")),
            0);
  Capture walk, sheet, grid, used, back, zoom, after;
  for (auto [name, c] : {std::pair{"walk.png", &walk}, {"sheet.png", &sheet}, {"grid.png", &grid}, {"used.png", &used},
                         {"back.png", &back}, {"zoom.png", &zoom}, {"after.png", &after}})
    ASSERT_TRUE(ReadCapture(dir / "cap" / name, c)) << name;
  ASSERT_EQ(walk.w, 320u);
  EXPECT_GT(Differing(walk, sheet), walk.rgb.size() / 2);   // the book over the map
  EXPECT_GT(Differing(sheet, grid), sheet.rgb.size() / 20);  // another page
  EXPECT_GT(Differing(grid, used), 1000u);                  // the message box
  EXPECT_LT(Differing(used, grid), grid.rgb.size() / 4);     // on the same page
  EXPECT_GT(Differing(used, back), used.rgb.size() / 2);     // the map again
  // The zoom map: the level scaled into the middle of a black screen.
  EXPECT_TRUE(Black(zoom, 0, 60, 50, 180));
  EXPECT_TRUE(Black(zoom, 270, 60, 320, 180));
  EXPECT_FALSE(Black(zoom, 60, 60, 260, 180));
  EXPECT_FALSE(Black(after, 0, 60, 50, 180));  // back on the map
  EXPECT_LT(Differing(back, after), back.rgb.size() / 4);

  // The save of the second run's end, read back through the story and save readers.
  const std::string old_folder = plat::ProgramFolder();
  plat::SetProgramFolder((dir / "root").string());
  FileSystem files;
  FileSystem_Init(&files);
  FileSystem* old_fs = g_fileSystem;
  g_fileSystem = &files;
  {
    StoryWorld world(0, RegionWorldModel());
    ASSERT_EQ(StoryWorld_LoadStoryFiles(&world, "Story"), 1);
    ASSERT_EQ(StoryWorld_LoadGame(&world, "savegame\\autosave.gam"), 1);
    MapHero* hero = StoryWorld_Hero(&world);
    ASSERT_NE(hero, nullptr);
    bool coat = false;
    for (auto& e : hero->inventory) coat = coat || (e->item != nullptr && std::string(e->item->pName) == "Leather coat");
    EXPECT_TRUE(coat);
    EXPECT_EQ(hero->armor, nullptr);
    ASSERT_NE(hero->weapon, nullptr);
    EXPECT_EQ(std::string(hero->weapon->item->pName), "Stick");
  }
  g_fileSystem = old_fs;
  FileSystem_Destroy(&files);
  plat::SetProgramFolder(old_folder);
}

}  // namespace
