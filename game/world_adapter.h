// What the game screen needs of the map actors, the hero and the tiles: attaching actors
// to the object layer and taking them off it, homing characters, a new hero's values, the
// tile-template cache and level image preloading. One place, so the screen's own code
// does not depend on how the actors and tiles are drawn.
#pragma once

#include <cstdint>
#include <memory>

class GameScreen;
struct WorldObject;
struct MapHero;
struct SpriteLayer;
struct MS_MAPLEVEL;
class StoryWorld;

// The world's hero, or null.
MapHero* Actors_HeroOf(StoryWorld* world);
// Hero on the object layer at (x, y pixels) on the level.
void Actors_AttachHeroAt(GameScreen* game, MapHero* hero, MS_MAPLEVEL* level, int32_t x, int32_t y);
void Actors_AttachHero(GameScreen* game, MapHero* hero);
void Actors_DetachHero(GameScreen* game, MapHero* hero);
// A character or monster instance of a level.
void Actors_Home(WorldObject* actor);
void Actors_Attach(GameScreen* game, WorldObject* actor);
void Actors_Detach(GameScreen* game, WorldObject* actor);
// Turns the hero toward its own direction once (its walk frame follows).
void Actors_TurnHeroToItsDirection(MapHero* hero);
// The hero's run flag.
void Actors_SetHeroRunning(MapHero* hero, int32_t running);
// A new hero's values: level 1 and the given stats and name (wide).
void Actors_InitHero(MapHero* hero, int32_t dexterity, int32_t strength, int32_t defence,
                     int32_t knowledge, int32_t resistance, const char16_t* name);
// Gives the character instances of `level` made from the character `npc_uid` a quest mark.
void Actors_SetQuestMark(WorldObject* actor, uint32_t npc_uid, int32_t mark);
// Money, level and experience; a non-zero health becomes current and maximum health; the
// three scroll positions of the hero's lists go back to 0.
void Actors_SetHeroStartValues(MapHero* hero, uint32_t money, int32_t level, int32_t experience, int32_t health);
void Actors_SetHeroMoney(MapHero* hero, uint32_t money);
void Actors_SetHeroPosition(MapHero* hero, int32_t x, int32_t y);
// Whether the hero may not stand with its sprite at (x, y).
bool Actors_HeroBlockedAt(const MapHero* hero, int32_t x, int32_t y);
// Appends an inventory entry for the item (nothing equipped).
void Actors_AddItemByUid(StoryWorld* world, MapHero* hero, uint32_t item_uid);
// Hero position (pixels) and health.
int32_t Actors_HeroX(const MapHero* hero);
int32_t Actors_HeroY(const MapHero* hero);
int32_t Actors_HeroDirection(const MapHero* hero);
int32_t Actors_HeroHealth(const MapHero* hero);
int32_t Actors_HeroMaxHealth(const MapHero* hero);
uint32_t Actors_HeroLevelUid(const MapHero* hero);

// Tiles.
void Tiles_ClearCache(StoryWorld* world);
void Tiles_PreloadLevelImages(StoryWorld* world, MS_MAPLEVEL* level);

// Map blocks of the screen's grid: building the ground sprite or the object groups of one
// block, removing them, removing every block.
void Blocks_BuildGround(GameScreen* game, MS_MAPLEVEL* level, int32_t column, int32_t row);
void Blocks_BuildObjects(GameScreen* game, MS_MAPLEVEL* level, int32_t column, int32_t row);
void Blocks_RemoveGround(GameScreen* game, int32_t column, int32_t row);
void Blocks_RemoveObjects(GameScreen* game, int32_t column, int32_t row);
void Blocks_RemoveAll(GameScreen* game);

// Adds the quest to the hero's log (once) and sets that entry's done flag.
void Actors_AddQuest(StoryWorld* world, MapHero* hero, uint32_t quest_uid, int32_t done);

// The characters of the world as the collision test sees them.
class CollisionActors;
std::unique_ptr<CollisionActors> Actors_CreateCollision(StoryWorld* world);

// Tests the current level's triggers in the trigger-check context the caller set and queues
// the actions of those that fire; 1 when one fired.
int32_t Triggers_CheckLevel(GameScreen* game, StoryWorld* world);
