// End to end on the demo data, headless: a new game started with each premade hero through
// the menu alone plays the hero's opening by itself: the storyteller beside the start asks
// whose tale it is and the opening answers with the hero's own, which gives it its own
// start values, things and map look; a save made right after holds them. Arlen's tale
// keeps the start data as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "story/save_game.h"
#include "story/story_world.h"
#include "world/hero.h"
#include "world/region.h"

namespace {

namespace fs = std::filesystem;

struct SavedHero {
  uint32_t character = 0, premade = 0;
  int32_t x = 0, y = 0, money = 0, health = 0, dex = 0, str = 0, knw = 0;
  std::vector<uint32_t> items;
};

bool ReadSave(const fs::path& root, const char* path, SavedHero* out) {
  const e2e::RootFiles on_root(root);
  bool ok = false;
  {
    StoryWorld world(0, RegionWorldModel());
    if (StoryWorld_LoadStoryFiles(&world, "Story") == 1 && StoryWorld_LoadGame(&world, path) == 1) {
      if (MapHero* hero = StoryWorld_Hero(&world)) {
        out->character = hero->character;
        out->premade = hero->premade;
        out->x = hero->x;
        out->y = hero->y;
        out->money = hero->nMoney;
        out->health = hero->nHth;
        out->dex = hero->nDex;
        out->str = hero->nStr;
        out->knw = hero->nKnw;
        for (auto& e : hero->inventory) out->items.push_back(e->item != nullptr ? e->item->UID : 0);
        ok = true;
      }
    }
  }
  return ok;
}

std::string Key(int at, int vk) {
  return "at " + std::to_string(at) + " key down " + std::to_string(vk) + "\nat " + std::to_string(at + 50) +
         " key up " + std::to_string(vk) + "\n";
}
std::string Tap(int at, int x, int y) {
  const std::string p = std::to_string(x) + " " + std::to_string(y);
  return "at " + std::to_string(at) + " pen down " + p + "\nat " + std::to_string(at + 50) + " pen up " + p + "\n";
}

struct HeroCase {
  const char* name;
  int portrait_x;       // on the selection page
  uint32_t character, premade;
  int32_t money, health, dex, str, knw;
  uint32_t item;        // the tale's own thing (0: none beyond the start data's)
};

TEST(DemoHeroes, EachTaleGivesItsHeroItsOwnStartValuesAndLook) {
  constexpr uint32_t kStick = 0x301, kFlask = 0x311, kCoat = 0x341;
  const HeroCase cases[] = {
      {"Arlen", 160, 1, 0, 25, 40, 6, 6, 3, 0},
      {"Berit", 204, 2, 2, 30, 40, 6, 4, 4, 0x331},
      {"Corvin", 116, 3, 3, 35, 42, 4, 5, 5, 0x351},
      {"Dagna", 72, 4, 4, 40, 44, 5, 4, 2, 0x312},
  };
  std::vector<std::vector<uint8_t>> looks;
  for (const HeroCase& c : cases) {
    const fs::path dir = e2e::RunFolder(std::string("dunmar_heroes_e2e_") + c.name);
    // "New game", the hero's portrait, "Start the tale": the opening plays within that tap.
    // Nothing else is pressed before a look at the hero and then the menu, "Save game", the
    // second slot (the menu opens from walking only, so the talk is over by then).
    std::string script = Tap(5200, 158, 72) + Tap(5700, c.portrait_x, 100) + Tap(6000, 158, 163);
    const int t = 8000;
    script += "at " + std::to_string(t) + " capture hero.png\n";
    script += Key(t + 200, 27) + Tap(t + 800, 158, 100) + Tap(t + 1400, 70, 78);
    script += "at " + std::to_string(t + 3000) + " close\nuntil " + std::to_string(t + 3500) + "\n";
    ASSERT_EQ(e2e::RunHeadless(dir, "", "run.txt", script), 0) << c.name << e2e::ReadAll(dir / "out.txt");

    SavedHero h;
    ASSERT_TRUE(ReadSave(dir / "root", "savegame\\save1.dat", &h)) << c.name << e2e::ReadAll(dir / "out.txt");
    EXPECT_EQ(h.character, c.character) << c.name;
    EXPECT_EQ(h.premade, c.premade) << c.name;
    EXPECT_EQ(h.money, c.money) << c.name;
    EXPECT_EQ(h.health, c.health) << c.name;
    EXPECT_EQ(h.dex, c.dex) << c.name;
    EXPECT_EQ(h.str, c.str) << c.name;
    EXPECT_EQ(h.knw, c.knw) << c.name;
    for (uint32_t item : {kStick, kFlask, kCoat})
      EXPECT_NE(std::find(h.items.begin(), h.items.end(), item), h.items.end()) << c.name << " lacks " << item;
    EXPECT_EQ(h.items.size(), c.item != 0 ? 4u : 3u) << c.name;
    if (c.item != 0) {
      EXPECT_NE(std::find(h.items.begin(), h.items.end(), c.item), h.items.end()) << c.name;
    }

    // The hero on the map, at the start cell in the middle of the view.
    std::vector<uint8_t> rgb, hero;
    ASSERT_TRUE(e2e::ReadCapture(dir / "cap" / "hero.png", &rgb)) << c.name;
    for (int y = 100; y < 140; ++y)
      hero.insert(hero.end(), rgb.begin() + (y * 320 + 70) * 3, rgb.begin() + (y * 320 + 110) * 3);
    looks.push_back(hero);
  }
  // Each hero looks its own on the map.
  for (size_t a = 0; a < looks.size(); ++a)
    for (size_t b = a + 1; b < looks.size(); ++b) EXPECT_NE(looks[a], looks[b]) << cases[a].name << " " << cases[b].name;
}

// The storyteller asks once a new game: a game continued from the autosave or loaded from a
// slot after the opening goes on walking from the start cell (a talk would take the keys, and
// the menu opens from walking only).
TEST(DemoHeroes, TheStorytellerDoesNotAskAgainInAContinuedOrLoadedGame) {
  struct Case {
    const char* name;
    std::string resume;
  } cases[] = {
      {"continue", Tap(5200, 158, 58)},
      {"load", Tap(5200, 158, 86) + Tap(5800, 70, 78)},
  };
  for (const Case& c : cases) {
    const fs::path dir = e2e::RunFolder(std::string("dunmar_heroes_e2e_again_") + c.name);
    // Dagna's new game, saved into the second slot; the close writes the autosave.
    const std::string first = Tap(5200, 158, 72) + Tap(5700, 72, 100) + Tap(6000, 158, 163) + Key(8200, 27) +
                              Tap(8800, 158, 100) + Tap(9400, 70, 78) + "at 11000 close\nuntil 11500\n";
    ASSERT_EQ(e2e::RunHeadless(dir, "", "first.txt", first), 0) << c.name << e2e::ReadAll(dir / "out.txt");
    SavedHero saved;
    ASSERT_TRUE(ReadSave(dir / "root", "savegame\\save1.dat", &saved)) << c.name;
    ASSERT_EQ(saved.character, 4u) << c.name;
    // Resumed: East for half a second, then the menu, "Save game", the third slot.
    const std::string again = c.resume + "at 7000 key down 39\nat 7500 key up 39\n" + Key(8000, 27) +
                              Tap(8600, 158, 100) + Tap(9200, 70, 100) + "at 11000 close\nuntil 11500\n";
    ASSERT_EQ(e2e::RunHeadless(dir, "", "again.txt", again), 0) << c.name << e2e::ReadAll(dir / "out.txt");
    SavedHero walked;
    ASSERT_TRUE(ReadSave(dir / "root", "savegame\\save2.dat", &walked)) << c.name << e2e::ReadAll(dir / "out.txt");
    EXPECT_EQ(walked.character, 4u) << c.name;
    EXPECT_EQ(walked.premade, saved.premade) << c.name;
    EXPECT_EQ(walked.y, saved.y) << c.name;
    EXPECT_GT(walked.x, saved.x + 32) << c.name;
  }
}

}  // namespace
