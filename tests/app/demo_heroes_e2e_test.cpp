// End to end on the demo data, headless: each premade hero asks the storyteller beside the
// start for its own tale, which gives it its own start values, things and map look; a save
// made right after holds them. Arlen's tale keeps the start data as it is.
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
  int32_t money = 0, health = 0, dex = 0, str = 0, knw = 0;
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
  bool another;         // the tale is one page on ("Another tale", the third answer)
  int downs;            // Down presses to the tale's answer on its page
  uint32_t character, premade;
  int32_t money, health, dex, str, knw;
  uint32_t item;        // the tale's own thing (0: none beyond the start data's)
};

TEST(DemoHeroes, EachTaleGivesItsHeroItsOwnStartValuesAndLook) {
  constexpr uint32_t kStick = 0x301, kFlask = 0x311, kCoat = 0x341;
  const HeroCase cases[] = {
      {"Arlen", 160, false, 0, 1, 0, 25, 40, 6, 6, 3, 0},
      {"Berit", 204, false, 1, 2, 2, 30, 40, 6, 4, 4, 0x331},
      {"Corvin", 116, true, 0, 3, 3, 35, 42, 4, 5, 5, 0x351},
      {"Dagna", 72, true, 1, 4, 4, 40, 44, 5, 4, 2, 0x312},
  };
  std::vector<std::vector<uint8_t>> looks;
  for (const HeroCase& c : cases) {
    const fs::path dir = e2e::RunFolder(std::string("dunmar_heroes_e2e_") + c.name);
    // "New game", the hero's portrait, "Start the tale"; on the level, Up turns to the
    // storyteller above the start; Enter: his question; Enter: the tales.
    std::string script = Tap(5200, 158, 72) + Tap(5700, c.portrait_x, 100) + Tap(6000, 158, 163) +
                         Key(8000, 38) + Key(8300, 13) + Key(9400, 13);
    int t = 10200;
    if (c.another) {
      script += Key(t, 40) + Key(t + 400, 40) + Key(t + 800, 13) + Key(t + 1600, 13);
      t += 2400;
    }
    for (int i = 0; i < c.downs; ++i, t += 400) script += Key(t, 40);
    // Enter: the tale's words; Enter: its actions; the talk ends. A look at the hero, then
    // the menu, "Save game", the second slot.
    script += Key(t, 13) + Key(t + 800, 13);
    t += 2500;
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

}  // namespace
