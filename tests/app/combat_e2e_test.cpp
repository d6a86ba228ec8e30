// End to end on the demo data, headless, with the developer start into walking: the hero
// walks toward the crow that the starting level places; the crow comes after him and the
// fight begins. One run strikes with the action key and with taps on the page's attack
// button and wins, and the save written when the game closes holds the reward; another
// run only waits, the crow wins, and the game-over picture leads to the load menu.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "story/save_game.h"
#include "story/story_world.h"
#include "world/actors.h"
#include "world/hero.h"
#include "world/region.h"
#include "e2e_support.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kCrow = 0x200;

// Mean red, green and blue of a PNG that the headless capture wrote (8-bit RGB, filter 0).
bool MeanColour(const fs::path& file, double rgb[3]) {
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> pixels;
  if (!e2e::DecodePng(file, &w, &h, &pixels)) return false;
  double sum[3] = {0, 0, 0};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) sum[c] += pixels[size_t(y) * w * 3 + x * 3 + size_t(c)];
  for (int c = 0; c < 3; ++c) rgb[c] = sum[c] / (double(w) * h);
  return true;
}

int RunDunmar(const fs::path& dir, const std::string& script) {
  return e2e::RunHeadless(dir, "--start-walking", "run.txt", script);
}

// A fresh copy of the demo whose autosave is the new game's save, so the game saves again
// when a run closes while a game is on.
fs::path Prepare(const char* name) {
  const fs::path dir = e2e::RunFolder(name);
  EXPECT_EQ(RunDunmar(dir, "at 5000 close\nuntil 6000\n"), 0);
  EXPECT_TRUE(fs::exists(dir / "root" / "savegame" / "newgame.gam"));
  fs::copy_file(dir / "root" / "savegame" / "newgame.gam", dir / "root" / "savegame" / "autosave.gam",
                fs::copy_options::overwrite_existing);
  return dir;
}

// The walk that meets the crow: down the green, then east below the path.
std::string WalkToTheCrow() {
  return "at 5100 key down 40\n"
         "at 6700 key up 40\n"
         "at 6700 key down 39\n"
         "at 12000 key up 39\n"
         "at 11500 capture fight.png\n";
}

// The end page's box: 240 x 80 at (40, 80) with a one-pixel frame of its own colour.
constexpr int kBoxLeft = 40, kBoxTop = 80, kBoxRight = 280, kBoxBottom = 160;
const uint8_t kBoxFrame[3] = {206, 162, 90};

struct Picture {
  std::vector<uint8_t> rgb;
  const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * 320 + size_t(x)) * 3]; }
  bool ShowsTheEndBox() const {
    if (rgb.size() != 320u * 240u * 3u) return false;
    for (auto [x, y] : {std::pair{100, kBoxTop}, {200, kBoxTop}, {100, kBoxBottom - 1}, {kBoxLeft, 100}})
      if (!std::equal(kBoxFrame, kBoxFrame + 3, At(x, y))) return false;
    return true;
  }
  // The brightest channel inside the box between two rows.
  int Brightest(int top, int bottom) const {
    int best = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = kBoxLeft + 2; x < kBoxRight - 2; ++x)
        for (int c = 0; c < 3; ++c) best = std::max(best, int(At(x, y)[c]));
    return best;
  }
  bool SameRows(const Picture& o, int top, int bottom) const {
    for (int y = top; y < bottom; ++y)
      if (!std::equal(At(kBoxLeft, y), At(kBoxRight, y), o.At(kBoxLeft, y))) return false;
    return true;
  }
};

// Captures "end_T.png" every 100 ms from `from` to `to`.
std::string EndPageShots(int from, int to) {
  std::string s;
  for (int t = from; t < to; t += 100) s += "at " + std::to_string(t) + " capture end_" + std::to_string(t) + ".png\n";
  return s;
}

// The captures that show the end page, in time order.
std::vector<Picture> EndPages(const fs::path& dir, int from, int to) {
  std::vector<Picture> out;
  for (int t = from; t < to; t += 100) {
    Picture p;
    if (e2e::ReadCapture(dir / "cap" / ("end_" + std::to_string(t + 1500) + ".png"), &p.rgb) && p.ShowsTheEndBox())
      out.push_back(std::move(p));
  }
  return out;
}

// The end page's fixed heading (rows 82 to 106 of the box) and its reward lines below it.
constexpr int kHeadingTop = 82, kHeadingBottom = 106, kRewardTop = 108, kRewardBottom = 150;

struct SavedHero {
  int32_t exp = 0, money = 0, level = 0, health = 0;
  bool crow_alive = false;
};

bool ReadSave(const fs::path& root, const char* save, SavedHero* out) {
  const e2e::RootFiles on_root(root);
  bool ok = false;
  {
    StoryWorld world(0, RegionWorldModel());
    if (StoryWorld_LoadStoryFiles(&world, "Story") == 1 && StoryWorld_LoadGame(&world, save) == 1) {
      if (MapHero* hero = StoryWorld_Hero(&world)) {
        out->exp = hero->nExp;
        out->money = hero->nMoney;
        out->level = hero->nLev;
        out->health = hero->nHth;
        out->crow_alive = std::any_of(world.monsterInstances.begin(), world.monsterInstances.end(), [](auto& o) {
          auto* m = dynamic_cast<MapMonster*>(o.get());
          return m != nullptr && m->monster != nullptr && m->monster->UID == kCrow;
        });
        ok = true;
      }
    }
  }
  return ok;
}

TEST(CombatEndToEnd, TheHeroMeetsTheCrowAndWinsWithKeysAndTaps) {
  const fs::path dir = Prepare("dunmar_combat_win_e2e");
  SavedHero before;
  ASSERT_TRUE(ReadSave(dir / "root", "savegame\\newgame.gam", &before));
  std::string script = WalkToTheCrow();
  // Strikes: the action key and taps on the attack button, by turns; late ones also cut
  // the waits after the victory short. The taps hit the attack button where, back on the
  // level, they fall between two HUD buttons and do nothing.
  for (int t = 12500, i = 0; t < 24000; t += 600, ++i) {
    if (i % 2 == 0)
      script += "at " + std::to_string(t) + " key down 13\nat " + std::to_string(t + 50) + " key up 13\n";
    else
      script += "at " + std::to_string(t) + " pen down 62 219\nat " + std::to_string(t + 50) + " pen up 62 219\n";
  }
  script += EndPageShots(12500, 27000);
  script += "at 27000 capture back.png\nat 28000 close\nuntil 29000\n";
  ASSERT_EQ(RunDunmar(dir, e2e::PastTheStoryteller(script)), 0);

  // The end page comes up, and before it goes its reward lines say what was won.
  const std::vector<Picture> ends = EndPages(dir, 12500, 27000);
  ASSERT_FALSE(ends.empty());
  EXPECT_GT(ends.back().Brightest(kRewardTop, kRewardBottom), 180);

  double fight[3], back[3];
  ASSERT_TRUE(MeanColour(dir / "cap" / "fight.png", fight));
  ASSERT_TRUE(MeanColour(dir / "cap" / "back.png", back));
  EXPECT_GT(fight[0] + fight[1] + fight[2], 120.0);  // the fight is shown, not a black fade
  EXPECT_GT(back[1], 60.0);                          // the green again

  SavedHero after;
  ASSERT_TRUE(ReadSave(dir / "root", "savegame\\autosave.gam", &after));
  EXPECT_FALSE(after.crow_alive);
  // A level-1 crow won by a level-1 hero: 10 x 1 + 15 experience and 25 / 4 gold, and
  // the crow's kill action gives 10 experience more.
  EXPECT_EQ(after.exp, before.exp + 25 + 10);
  EXPECT_EQ(after.money, before.money + 6);
  EXPECT_EQ(after.level, before.level);
  EXPECT_GT(after.health, 0);
}

TEST(CombatEndToEnd, AHeroWhoOnlyWaitsDiesAndTheGameOverLeadsToTheLoadMenu) {
  const fs::path dir = Prepare("dunmar_combat_lose_e2e");
  const fs::path autosave = dir / "root" / "savegame" / "autosave.gam";
  const auto saved_before = fs::last_write_time(autosave);
  const auto size_before = fs::file_size(autosave);
  ASSERT_EQ(RunDunmar(dir, e2e::PastTheStoryteller(WalkToTheCrow() + EndPageShots(12500, 59000) +
                               "at 60000 capture over.png\n"
                               "at 61000 key down 13\n"
                               "at 61050 key up 13\n"
                               "at 64000 capture load.png\n"
                               "at 65000 close\n"
                               "until 66000\n")),
            0);
  double over[3], load[3];
  ASSERT_TRUE(MeanColour(dir / "cap" / "over.png", over));
  ASSERT_TRUE(MeanColour(dir / "cap" / "load.png", load));
  // The game-over picture is the dusk meadow under a red-brown veil.
  EXPECT_GT(over[0], over[1]);
  EXPECT_GT(over[1], over[2]);
  EXPECT_GT(over[0], 40.0);
  EXPECT_NE(load[0], over[0]);
  // The end page comes up after the hero's defeat too: its heading, and no reward lines.
  const std::vector<Picture> ends = EndPages(dir, 12500, 59000);
  ASSERT_FALSE(ends.empty());
  for (const Picture& p : ends) EXPECT_LT(p.Brightest(kRewardTop, kRewardBottom), 120);
  EXPECT_GT(ends.front().Brightest(kHeadingTop, kHeadingBottom), 180);
  // The game over clears the save-at-exit flag: closing from the load menu writes nothing.
  EXPECT_EQ(fs::last_write_time(autosave), saved_before);
  EXPECT_EQ(fs::file_size(autosave), size_before);
}

// The fight keys that "How to play" names, on the window's keys: M pauses the fight until
// M again, I flees from it.
TEST(CombatEndToEnd, MPausesTheFightAndIFleesFromIt) {
  const fs::path dir = e2e::RunFolder("dunmar_combat_keys_e2e");
  ASSERT_EQ(RunDunmar(dir, e2e::PastTheStoryteller(WalkToTheCrow() +
                                                   "at 12500 key down 77\nat 12550 key up 77\n"
                                                   "at 13500 capture paused.png\nat 15000 capture still.png\n"
                                                   "at 15100 key down 77\nat 15150 key up 77\n"
                                                   "at 16500 capture going.png\n"
                                                   "at 16600 key down 73\nat 16650 key up 73\n"
                                                   "at 17500 capture fled.png\n"
                                                   "at 22000 capture back.png\nat 23000 close\nuntil 24000\n")),
            0);
  Picture paused, still, going, fled;
  for (auto [file, p] : {std::pair{"paused.png", &paused}, {"still.png", &still}, {"going.png", &going},
                         {"fled.png", &fled}})
    ASSERT_TRUE(e2e::ReadCapture(dir / "cap" / file, &p->rgb)) << file;
  EXPECT_EQ(paused.rgb, still.rgb);  // nothing moves while paused
  EXPECT_NE(still.rgb, going.rgb);
  EXPECT_FALSE(going.ShowsTheEndBox());
  EXPECT_TRUE(fled.ShowsTheEndBox());  // "You flee from battle!"
  double back[3];
  ASSERT_TRUE(MeanColour(dir / "cap" / "back.png", back));
  EXPECT_GT(back[1], 60.0);  // the green again
}

}  // namespace
