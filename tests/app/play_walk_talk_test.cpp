// End to end on the demo data, headless, from the developer start into walking: the hero
// walks up and right to the elder, the action key opens the talk, the player reads the
// greeting, moves the highlight to "Ask about the letter" and chooses it; the topic gives
// the letter (the popup shows it), starts the quest and sets the flag; the talk goes on with
// the farewell and ends in walking. The save written when the program closes holds the
// letter, the quest and both flags.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "story/save_game.h"
#include "story/story_world.h"
#include "world/hero.h"
#include "world/region.h"
#include "e2e_support.h"

namespace {

namespace fs = std::filesystem;

// RGB bytes of a PNG the headless capture wrote (8-bit RGB, filter 0 rows).
bool ReadPng(const fs::path& file, std::vector<uint8_t>* rgb, uint32_t* width) {
  uint32_t w = 0, h = 0;
  if (!e2e::DecodePng(file, &w, &h, rgb)) return false;
  *width = w;
  return true;
}

// Pixels that differ between two pictures inside the rows [y0, y1).
size_t DifferingRows(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t w, uint32_t y0, uint32_t y1) {
  size_t n = 0;
  for (size_t i = size_t(y0) * w * 3; i < size_t(y1) * w * 3 && i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  return n;
}

// The run, as a player would give it: the keys are the device's (38 up, 39 right, 40 down,
// 13 the action key).
const char* const kScript =
    "at 5000 capture start.png\n"
    "at 5100 key down 38\n"
    "at 6300 key up 38\n"
    "at 6400 key down 39\n"
    "at 7300 key up 39\n"
    "at 7400 capture before.png\n"
    "at 7500 key down 13\n"
    "at 7550 key up 13\n"
    "at 8100 capture greeting.png\n"
    "at 8200 key down 13\n"
    "at 8250 key up 13\n"
    "at 8400 key down 40\n"
    "at 8450 key up 40\n"
    "at 8800 key down 13\n"
    "at 8850 key up 13\n"
    "at 9200 key down 13\n"
    "at 9250 key up 13\n"
    "at 9700 capture popup.png\n"
    "at 9900 key down 13\n"
    "at 9950 key up 13\n"
    "at 10700 key down 13\n"
    "at 10750 key up 13\n"
    "at 11100 key down 13\n"
    "at 11150 key up 13\n"
    "at 12000 capture walking.png\n"
    "at 12500 close\n"
    "until 13000\n";

int RunDunmar(const fs::path& dir, const std::string& args, const std::string& script) {
  return e2e::RunHeadless(dir, args, "run.txt", script);
}

TEST(PlayWalkTalk, WalkToTheElderTalkTakeTheLetterAndWalkOn) {
  const fs::path dir = e2e::RunFolder("dunmar_play_walk_talk");

  // A first run writes the new game's save; as the autosave it makes the second run save
  // again when it closes.
  ASSERT_EQ(RunDunmar(dir, "", "at 5000 close\nuntil 6000\n"), 0);
  ASSERT_TRUE(fs::exists(dir / "root" / "savegame" / "newgame.gam"));
  fs::copy_file(dir / "root" / "savegame" / "newgame.gam", dir / "root" / "savegame" / "autosave.gam");

  ASSERT_EQ(RunDunmar(dir, "--start-walking", e2e::PastTheStoryteller(kScript)), 0);

  std::vector<uint8_t> start, before, greeting, popup, walking;
  uint32_t w = 0;
  ASSERT_TRUE(ReadPng(dir / "cap" / "start.png", &start, &w));
  ASSERT_TRUE(ReadPng(dir / "cap" / "before.png", &before, &w));
  ASSERT_TRUE(ReadPng(dir / "cap" / "greeting.png", &greeting, &w));
  ASSERT_TRUE(ReadPng(dir / "cap" / "popup.png", &popup, &w));
  ASSERT_TRUE(ReadPng(dir / "cap" / "walking.png", &walking, &w));
  // The balloon covers the middle of the screen while the elder speaks; the popup adds its
  // panel at the bottom; afterwards the map looks as it did before the talk.
  EXPECT_GT(DifferingRows(before, greeting, w, 110, 200), size_t(w) * 3 * 30);
  EXPECT_GT(DifferingRows(greeting, popup, w, 180, 240), size_t(w) * 3 * 10);
  EXPECT_LT(DifferingRows(before, walking, w, 0, 240), size_t(w) * 3 * 4);
  EXPECT_GT(DifferingRows(start, before, w, 0, 240), size_t(w) * 3 * 4);  // the hero walked

  const e2e::RootFiles on_root(dir / "root");
  {
    StoryWorld world(0, RegionWorldModel());
    ASSERT_EQ(StoryWorld_LoadStoryFiles(&world, "Story"), 1);
    ASSERT_EQ(StoryWorld_LoadGame(&world, "savegame\\autosave.gam"), 1);
    MapHero* hero = StoryWorld_Hero(&world);
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(hero->level, nullptr);
    EXPECT_EQ(hero->level->UID, 0x111u);  // still on the green
    const bool has_letter = std::any_of(hero->inventory.begin(), hero->inventory.end(),
                                        [](const auto& e) { return e->item != nullptr && e->item->UID == 0x321u; });
    EXPECT_TRUE(has_letter);
    const bool has_quest = std::any_of(hero->questLog.begin(), hero->questLog.end(),
                                       [](const auto& q) { return q.quest != nullptr && q.quest->UID == 0x400u; });
    EXPECT_TRUE(has_quest);
    for (uint32_t flag : {0x501u, 0x502u}) {  // asked about the letter; greeted
      SCOPED_TRACE(flag);
      const MS_FLAG* f = StoryWorld_FindFlagByUid(&world, flag);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->nValue, 1u);
    }
  }
}

}  // namespace
