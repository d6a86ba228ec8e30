// The start data of a new story, "Story\\story.txt": where the hero starts, the hero's
// first values, quests and items. Nothing in it is required.
#include <algorithm>
#include <cstring>

#include "core/ini.h"
#include "core/notice.h"
#include "game/game_screen.h"
#include "game/world_adapter.h"
#include "gfx/layer.h"
#include "story/story_world.h"
#include "world/region.h"

int32_t GameScreen_LoadStoryStart(GameScreen* game) {
  StoryWorld* world = GameScreen_World(game);
  MapHero* hero = GameScreen_Hero(game);
  if (world == nullptr) return 0;
  IniFile ini;
  IniFile_Init(&ini);
  // A missing file leaves every default; so does an emptied one, which is named.
  if (IniFile_Load(&ini, u"Story\\story.txt"))
    NoticeIfEmptyIni(&ini, u"Story\\story.txt",
                     "a new game starts at cell 3, 3 of the first level with every value 20");

  const char* region = IniFile_GetString(&ini, "", "Region", "Start", 0, 0);
  const char* map = IniFile_GetString(&ini, "", "Map", "Start", 0, 0);
  const char* level_name = IniFile_GetString(&ini, "", "Level", "Start", 0, 0);
  StoryRecord* level = StoryWorld_FindLevelByNames(world, region, map, level_name);
  if (level == nullptr) level = world->currentLevel;
  if (level != nullptr) StoryWorld_SetCurrentLevel(world, level->UID);

  const int32_t pos_x = IniFile_GetInt(&ini, 3, "PosX", "Start", 0, 0);
  const int32_t pos_y = IniFile_GetInt(&ini, 3, "PosY", "Start", 0, 0);
  auto hero_value = [&](const char* key) { return IniFile_GetInt(&ini, 20, key, "Hero", 0, 0); };
  int32_t result = 0;
  if (hero != nullptr) {
    // Widened before the multiplication, then bounded like every pixel position: a place
    // far outside any level stays a number that sums with sprite offsets and depths.
    const int64_t px = static_cast<int64_t>(pos_x) * 32, py = static_cast<int64_t>(pos_y) * 32;
    auto fit = [](int64_t v) {
      return static_cast<int32_t>(std::clamp<int64_t>(v, -kMaxLayerCoordinate, kMaxLayerCoordinate));
    };
    Actors_AttachHeroAt(game, hero, static_cast<MS_MAPLEVEL*>(level), fit(px), fit(py));
    const char16_t* name = IniFile_GetWString(&ini, u"hero", "Name", "Hero", 0, 0);
    Actors_InitHero(hero, hero_value("Dexterity"), hero_value("Strength"), hero_value("Defence"),
                    hero_value("Knowledge"), hero_value("Resistance"), name);
    Actors_SetHeroStartValues(hero, static_cast<uint32_t>(hero_value("Money")), hero_value("Level"), hero_value("Experience"),
                              hero_value("Health"));

    for (uint32_t i = 0; IniFile_HasValue(&ini, "QUEST", "QUESTS", i, 0); ++i) {
      const char* quest = IniFile_GetString(&ini, "?", "QUEST", "QUESTS", i, 0);
      const uint32_t uid = StoryWorld_FindQuestUidByName(world, quest);
      if (uid == 0) continue;
      Actors_AddQuest(world, hero, uid, IniFile_GetInt(&ini, 0, "QUEST", "QUESTS", i, 1));
    }
  }
  for (uint32_t i = 0; IniFile_HasValue(&ini, "ITEM", "ITEMS", i, 0); ++i) {
    const char* item = IniFile_GetString(&ini, "?", "ITEM", "ITEMS", i, 0);
    if (item != nullptr && std::strcmp(item, "All") == 0) {
      result = 1;
      break;
    }
    const uint32_t uid = StoryWorld_FindItemUidByName(world, item);
    if (uid != 0 && hero != nullptr) StoryWorld_GiveItem(world, uid);
  }
  IniFile_Destroy(&ini);
  return result;
}
