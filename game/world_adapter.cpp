// Until the actors draw themselves, attaching only records nothing and the hero's state
// lives in its record.
#include "game/world_adapter.h"

#include "game/game_screen.h"
#include "gfx/spritelayer.h"
#include "story/story_world.h"
#include "world/stub_actors.h"

void Actors_AttachHeroAt(GameScreen*, MapHero* hero, int32_t x, int32_t y) {
  if (hero == nullptr) return;
  hero->posX = x;
  hero->posY = y;
}
void Actors_AttachHero(GameScreen*, MapHero*) {}
void Actors_DetachHero(GameScreen*, MapHero*) {}

void Actors_Home(WorldObject* actor) {
  if (auto* n = dynamic_cast<MapNpc*>(actor)) {
    n->posX = n->homeX;
    n->posY = n->homeY;
  } else if (auto* m = dynamic_cast<MapMonster*>(actor)) {
    m->posX = m->homeX;
    m->posY = m->homeY;
  }
}
void Actors_Attach(GameScreen*, WorldObject*) {}
void Actors_Detach(GameScreen*, WorldObject*) {}
void Actors_TurnHeroToItsDirection(MapHero*) {}
void Actors_SetHeroRunning(MapHero*, int32_t) {}

void Actors_InitHero(MapHero* hero, int32_t dex, int32_t str, int32_t def, int32_t knw, int32_t res,
                     const char16_t*) {
  if (hero == nullptr) return;
  hero->nLev = 1;
  hero->nDex = static_cast<uint32_t>(dex);
  hero->nStr = static_cast<uint32_t>(str);
  hero->nDef = static_cast<uint32_t>(def);
  hero->nKnw = static_cast<uint32_t>(knw);
  hero->nRes = static_cast<uint32_t>(res);
}

void Actors_SetQuestMark(WorldObject*, uint32_t, int32_t) {}

int32_t Actors_HeroX(const MapHero* h) { return h ? h->posX : 0; }
int32_t Actors_HeroY(const MapHero* h) { return h ? h->posY : 0; }
int32_t Actors_HeroDirection(const MapHero* h) { return h ? h->drawDir : 0; }
int32_t Actors_HeroHealth(const MapHero* h) { return h ? static_cast<int32_t>(h->nHth) : 0; }
int32_t Actors_HeroMaxHealth(const MapHero* h) { return h ? static_cast<int32_t>(h->nHthMax) : 0; }
uint32_t Actors_HeroLevelUid(const MapHero* h) { return h ? h->levelUID : 0; }

void Actors_AddItemByUid(StoryWorld* world, MapHero* hero, uint32_t item_uid) {
  if (hero == nullptr || world == nullptr) return;
  M_ITEM* item = StoryWorld_FindItemByUid(world, item_uid);
  if (item == nullptr) return;
  hero->inventory.push_back(InventoryEntry{item, item->Usage});
}

void Tiles_ClearCache(StoryWorld*) {}
void Tiles_PreloadLevelImages(StoryWorld*, MS_MAPLEVEL*) {}

// The combat action player arrives with the fights; until then the screen has none.
ActionPlayer* GameScreen_CreateActionPlayer(GameScreen*) { return nullptr; }
void GameScreen_DestroyActionPlayer(GameScreen* game) { game->action_player = nullptr; }

// Blocks are built by the tiles; until they draw, a block stays unbuilt.
void Blocks_BuildGround(GameScreen*, MS_MAPLEVEL*, int32_t, int32_t) {}
void Blocks_BuildObjects(GameScreen*, MS_MAPLEVEL*, int32_t, int32_t) {}

void Blocks_RemoveGround(GameScreen* game, int32_t column, int32_t row) {
  BlockGrid::Entry e = game->blocks.At(column, row);
  if (e.ground == nullptr) return;
  if (game->ground_layer != nullptr) SpriteLayer_Remove(game->ground_layer, e.ground);
  e.ground = nullptr;
  game->blocks.Set(column, row, e);
}

void Blocks_RemoveObjects(GameScreen* game, int32_t column, int32_t row) {
  BlockGrid::Entry e = game->blocks.At(column, row);
  if (e.objects == nullptr && e.animObjects == nullptr) return;
  if (game->object_layer != nullptr) {
    if (e.objects != nullptr) SpriteLayer_RemoveGroup(game->object_layer, e.objects);
    if (e.animObjects != nullptr) SpriteLayer_RemoveGroup(game->object_layer, e.animObjects);
  }
  e.objects = nullptr;
  e.animObjects = nullptr;
  game->blocks.Set(column, row, e);
}

void Blocks_RemoveAll(GameScreen* game) {
  for (int32_t row = 0; row < kBlockGridSide; ++row)
    for (int32_t col = 0; col < kBlockGridSide; ++col) {
      Blocks_RemoveGround(game, col, row);
      Blocks_RemoveObjects(game, col, row);
    }
}

void Actors_AddQuest(StoryWorld* world, MapHero* hero, uint32_t quest_uid, int32_t done) {
  if (hero == nullptr || world == nullptr) return;
  M_QUEST* quest = StoryWorld_FindQuestByUid(world, quest_uid);
  if (quest == nullptr) return;
  for (QuestLogEntry& e : hero->questLog)
    if (e.quest == quest) {
      e.done = static_cast<uint32_t>(done);
      return;
    }
  hero->questLog.push_back(QuestLogEntry{quest, static_cast<uint32_t>(done)});
}
