// The game screen's use of the map actors, the hero, the tiles and the map blocks.
#include "game/world_adapter.h"

#include <string>

#include "game/game_screen.h"
#include "gfx/spritelayer.h"
#include "story/conditions.h"
#include "story/story_world.h"
#include "world/actors.h"
#include "world/collision.h"
#include "world/hero.h"
#include "world/mapblock.h"
#include "world/region.h"
#include "world/tiles.h"

// A null world gives a null hero.
MapHero* Actors_HeroOf(StoryWorld* world) { return world != nullptr ? StoryWorld_Hero(world) : nullptr; }

void Actors_AttachHeroAt(GameScreen* game, MapHero* hero, MS_MAPLEVEL* level, int32_t x, int32_t y) {
  if (hero == nullptr) return;
  // The placement is recorded before the level check below. Without an object layer or a hero
  // level, only the coordinates are set.
  if (level != nullptr) MapActor_SetPlacement(hero, level->UID, x, y, hero->direction);
  if (game->object_layer != nullptr && hero->level != nullptr)
    MapActor_AttachAt(hero, game->object_layer, x, y, hero->level);
  else {
    hero->x = x;
    hero->y = y;
  }
}

void Actors_AttachHero(GameScreen* game, MapHero* hero) {
  if (hero != nullptr && game->object_layer != nullptr && hero->level != nullptr)
    MapActor_Attach(hero, game->object_layer, hero->level);
}

void Actors_DetachHero(GameScreen*, MapHero* hero) {
  if (hero != nullptr) MapActor_Detach(hero);
}

// Objects that are not map actors are ignored. Only the coordinates are reset, and the sprite is
// not moved.
void Actors_Home(WorldObject* actor) {
  if (auto* a = dynamic_cast<MapActor*>(actor)) {
    a->x = a->homeX;
    a->y = a->homeY;
  }
}

void Actors_Attach(GameScreen* game, WorldObject* actor) {
  auto* a = dynamic_cast<MapActor*>(actor);
  if (a != nullptr && game->object_layer != nullptr && a->level != nullptr)
    MapActor_Attach(a, game->object_layer, a->level);
}

void Actors_Detach(GameScreen*, WorldObject* actor) {
  if (auto* a = dynamic_cast<MapActor*>(actor)) MapActor_Detach(a);
}

void Actors_TurnHeroToItsDirection(MapHero* hero) {
  if (hero != nullptr) MapActor_TurnToward(hero, hero->direction);
}

void Actors_SetHeroRunning(MapHero* hero, int32_t running) {
  if (hero != nullptr) hero->run = running ? 1 : 0;
}

void Actors_InitHero(MapHero* hero, int32_t dex, int32_t str, int32_t def, int32_t knw, int32_t res,
                     const char16_t* name) {
  if (hero == nullptr) return;
  const std::u16string wide = name != nullptr ? name : u"";
  hero->InitNamed(1, dex, str, def, 0, knw, res, 0, &wide);
}

// Only the NPC whose npc UID matches is changed; any nonzero mark counts as 1.
void Actors_SetQuestMark(WorldObject* actor, uint32_t npc_uid, int32_t mark) {
  auto* n = dynamic_cast<MapNpc*>(actor);
  if (n == nullptr || n->npc == nullptr || n->npc->UID != npc_uid) return;
  n->questMarkOn = mark ? 1 : 0;
  if (mark) MapActor_ShowQuestMark(n);
  else MapActor_HideQuestMark(n);
}

// These accessors give 0 for a null hero, and the level UID is also 0 when the hero has no level.
int32_t Actors_HeroX(const MapHero* h) { return h ? h->x : 0; }
int32_t Actors_HeroY(const MapHero* h) { return h ? h->y : 0; }
int32_t Actors_HeroDirection(const MapHero* h) { return h ? h->direction : 0; }
int32_t Actors_HeroHealth(const MapHero* h) { return h ? h->nHth : 0; }
int32_t Actors_HeroMaxHealth(const MapHero* h) { return h ? h->nHthMax : 0; }
uint32_t Actors_HeroLevelUid(const MapHero* h) { return h && h->level ? h->level->UID : 0; }

// A health of 0 leaves health and maximum health unchanged. The three nIdx slots are always reset.
void Actors_SetHeroStartValues(MapHero* hero, uint32_t money, int32_t level, int32_t experience, int32_t health) {
  if (hero == nullptr) return;
  hero->nMoney = money;
  hero->nLev = level;
  hero->nExp = experience;
  if (health != 0) {
    hero->nHth = health;
    hero->nHthMax = health;
  }
  hero->nIdx[0] = hero->nIdx[1] = hero->nIdx[2] = 0;
}

void Actors_SetHeroMoney(MapHero* hero, uint32_t money) {
  if (hero != nullptr) hero->nMoney = money;
}

bool Actors_HeroBlockedAt(const MapHero* hero, int32_t x, int32_t y) {
  // A null hero counts as blocked. The test uses the point 16 px right of and below the hero's
  // coordinates.
  return hero == nullptr || MapActor_IsBlockedAt(hero, x + 16, y + 16);
}

void Actors_SetHeroPosition(MapHero* hero, int32_t x, int32_t y) {
  if (hero == nullptr) return;
  hero->x = x;
  hero->y = y;
  // The sprite's depth grows with y, offset by 1003.
  if (hero->sprite != nullptr) Sprite_SetPos(hero->sprite, x, y, y + 1003);
}

void Actors_AddItemByUid(StoryWorld*, MapHero* hero, uint32_t item_uid) {
  if (hero != nullptr) MapHero_AddItemByUid(hero, item_uid);
}

void Tiles_ClearCache(StoryWorld* world) {
  if (world != nullptr) ClearTileCache(world);
}
void Tiles_PreloadLevelImages(StoryWorld* world, MS_MAPLEVEL* level) {
  if (world != nullptr && level != nullptr) PreloadLevelImages(world, level);
}


// Works on a copy of the entry and stores it back only when a render succeeded, so an existing
// ground block is never replaced. Cells start at column * kBlockCells, and the sprite sits at
// column * kBlockPixels.
void Blocks_BuildGround(GameScreen* game, MS_MAPLEVEL* level, int32_t column, int32_t row) {
  if (game->ground_layer == nullptr || !BlockGrid::Contains(column, row)) return;
  BlockGrid::Entry e = game->blocks.At(column, row);
  if (e.ground != nullptr) return;
  e.ground = RenderMapBlock(GameScreen_World(game), level, column * kBlockCells, row * kBlockCells);
  if (e.ground == nullptr) return;
  SpriteLayer_Attach(game->ground_layer, e.ground, column * kBlockPixels, row * kBlockPixels, 0, 0, 0, 0);
  game->blocks.Set(column, row, e);
}

void Blocks_BuildObjects(GameScreen* game, MS_MAPLEVEL* level, int32_t column, int32_t row) {
  if (game->object_layer == nullptr || !BlockGrid::Contains(column, row)) return;
  BlockGrid::Entry e = game->blocks.At(column, row);
  if (e.objects != nullptr) return;
  StoryWorld* world = GameScreen_World(game);
  e.objects = BuildBlockObjects(world, level, game->object_layer, column * kBlockCells, row * kBlockCells);
  // If the objects fail to build, nothing is stored and no animated objects are built. Animated
  // objects are built only when the entry has none yet.
  if (e.objects == nullptr) return;
  if (e.animObjects == nullptr)
    e.animObjects = BuildBlockAnimObjects(world, level, game->object_layer, column * kBlockCells, row * kBlockCells, 0);
  game->blocks.Set(column, row, e);
}

// The entry is cleared even without a ground layer.
void Blocks_RemoveGround(GameScreen* game, int32_t column, int32_t row) {
  BlockGrid::Entry e = game->blocks.At(column, row);
  if (e.ground == nullptr) return;
  if (game->ground_layer != nullptr) SpriteLayer_Remove(game->ground_layer, e.ground);
  e.ground = nullptr;
  game->blocks.Set(column, row, e);
}

void Blocks_RemoveObjects(GameScreen* game, int32_t column, int32_t row) {
  BlockGrid::Entry e = game->blocks.At(column, row);
  // Both object groups are removed together.
  if (e.objects == nullptr && e.animObjects == nullptr) return;
  if (game->object_layer != nullptr) {
    if (e.objects != nullptr) SpriteLayer_RemoveGroup(game->object_layer, e.objects);
    if (e.animObjects != nullptr) SpriteLayer_RemoveGroup(game->object_layer, e.animObjects);
  }
  e.objects = nullptr;
  e.animObjects = nullptr;
  game->blocks.Set(column, row, e);
}

// Clears every grid entry but not the stream window stored on the screen. Until the window
// changes, a stream call must pass force to rebuild.
void Blocks_RemoveAll(GameScreen* game) {
  for (int32_t row = 0; row < kBlockGridSide; ++row)
    for (int32_t col = 0; col < kBlockGridSide; ++col) {
      Blocks_RemoveGround(game, col, row);
      Blocks_RemoveObjects(game, col, row);
    }
}

void Actors_AddQuest(StoryWorld*, MapHero* hero, uint32_t quest_uid, int32_t done) {
  if (hero == nullptr) return;
  MapHero_AddQuestByUid(hero, quest_uid);
  // Every log entry with that quest UID gets the done value, duplicates included.
  for (QuestLogEntry& e : hero->questLog)
    if (e.quest != nullptr && e.quest->UID == quest_uid) e.done = static_cast<uint32_t>(done);
}

std::unique_ptr<CollisionActors> Actors_CreateCollision(StoryWorld* world) {
  return std::make_unique<ActorCollision>(world);
}

// Returns 1 when any trigger fired, otherwise 0.
int32_t Triggers_CheckLevel(GameScreen* game, StoryWorld* world) {
  if (world == nullptr || world->model == nullptr || world->currentLevel == nullptr) return 0;
  if (world->model->LevelTriggerIndex(*world, world->currentLevel) != nullptr)
    return StoryWorld_CheckTriggers(world, game);
  // A world model that does not hand out the level's trigger index: the same pass over the
  // index the level collected when it was loaded.
  auto* level = dynamic_cast<MS_MAPLEVEL*>(world->currentLevel);
  if (level == nullptr) return 0;
  std::vector<MS_TRIGGER*> fired;
  // Index values outside the trigger list are skipped. Every trigger that may fire is marked fired
  // before any action is queued, and actions are queued in index order.
  for (int32_t i : level->triggerIndex) {
    if (i < 0 || static_cast<size_t>(i) >= world->triggers.size()) continue;
    MS_TRIGGER* t = world->triggers[static_cast<size_t>(i)].get();
    if (t == nullptr || !MS_TRIGGER_MayFire(t, world)) continue;
    t->bFired = 1;
    fired.push_back(t);
  }
  for (MS_TRIGGER* t : fired)
    for (const ActionListEntry& e : t->lActions.items)
      if (e.action) GameScreen_QueueAction(game, e.action.get());
  return fired.empty() ? 0 : 1;
}
