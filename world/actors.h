// Map actors: every character that stands and walks on a level (the hero, the non-player
// characters and the monsters). Position and facing in 40 directions, the walk picture from
// a paper-doll walk sheet, turning, pixel stepping with sliding around obstacles, walking
// toward a point, the per-tick behaviour of characters and monsters, the quest mark and the
// combat statistics.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "story/world_model.h"
#include "world/collision.h"

class StoryWorld;
struct M_ITEM;
struct M_NPC;
struct M_MONSTER;
struct MS_MAPLEVEL;
struct Sprite;
struct SpriteLayer;

// The 40 directions, 9 degrees apart clockwise from left.
constexpr int32_t kDirectionCount = 40;
constexpr int32_t DIR_LEFT = 0;
constexpr int32_t DIR_UP_LEFT = 5;
constexpr int32_t DIR_UP = 10;
constexpr int32_t DIR_UP_RIGHT = 15;
constexpr int32_t DIR_RIGHT = 20;
constexpr int32_t DIR_DOWN_RIGHT = 25;
constexpr int32_t DIR_DOWN = 30;
constexpr int32_t DIR_DOWN_LEFT = 35;

// Depth of a character's sprite and of its quest mark on the object layer.
constexpr int32_t kActorZ = 1003;
constexpr int32_t kQuestMarkZ = 1004;

// An item carried by an actor. A usage of 1000 or more is never consumed.
struct InventoryEntry {
  M_ITEM* item = nullptr;
  uint32_t usage = 0;
};
constexpr uint32_t kUnlimitedUsage = 1000;

// An actor's items, in order. Entries are owned and keep their address while they are in
// the list (the hero's equipment points at them).
using Inventory = std::vector<std::unique_ptr<InventoryEntry>>;
constexpr size_t kMaxInventoryEntries = 1000;

// The one way items are added: appends {item, usage} and returns the new entry, or null
// when the list already holds 1000 entries or there is no item.
InventoryEntry* Inventory_Append(Inventory& list, M_ITEM* item, uint32_t usage);
// Position of the entry in the list, or -1.
int32_t Inventory_IndexOf(const Inventory& list, const InventoryEntry* entry);
// Takes the entry out of the list (the others keep their order) and hands it to the caller;
// null when it is not in the list.
std::unique_ptr<InventoryEntry> Inventory_Take(Inventory& list, const InventoryEntry* entry);

struct MapActor : WorldObject {
  // MapActor_Init: facing down, full sheet, everything else 0 or empty.
  MapActor(StoryWorld* world, uint32_t premade, uint32_t body, uint32_t head, uint32_t hair,
           int32_t collisionMode);
  // MapActor_Destroy: detaches (when attached), deletes the walk sheet.
  ~MapActor() override;
  MapActor(const MapActor&) = delete;
  MapActor& operator=(const MapActor&) = delete;

  // Position of the sprite in pixels; the reference point is (x + 16, y + 16).
  int32_t x = 0, y = 0;
  int32_t direction = DIR_DOWN;  // 0..39
  int32_t walkPhase = 0;         // +10 per straight pixel walked, +14 per diagonal one
  int32_t speed = 0;             // speed accumulator
  uint32_t behaviour = 0;        // 0..11
  uint32_t aggression = 0;       // 0 none, 1 chases the hero, 2 guards its home
  uint32_t premade = 0, body = 0, head = 0, hair = 0;  // look values
  int32_t homeX = 0, homeY = 0;
  int32_t wanderX = 0, wanderY = 0;  // in wander state 1 wanderX holds the direction
  uint32_t wanderState = 0;          // 0 walking to the target, 1 turning
  uint32_t ticks = 0;                // think steps counted
  int32_t lookOffset = 0;
  uint8_t active = 0;                // set while the blocks around the actor are built
  Sprite* walkSheet = nullptr;       // owned; built on the first attach
  Sprite* sprite = nullptr;          // on `layer` (owned by the layer)
  SpriteLayer* layer = nullptr;
  Sprite* questMark = nullptr;       // on `layer` while shown
  uint8_t questMarkOn = 0;
  uint8_t following = 0;
  uint32_t heroNear = 0;             // think steps in a row with the hero closer than 45 px
  int32_t collisionMode = 1;         // 0 pixel-exact (the hero), 1 box tests
  uint8_t run = 0;
  uint8_t fullSheet = 1;             // 1: 24 walking pictures; 0: 8 standing pictures
  MS_MAPLEVEL* level = nullptr;
  StoryWorld* world = nullptr;
  // Statistics; the three bonuses add to Dex, Def and Res in the getters.
  int32_t nDex = 0, nStr = 0, nKnw = 0, nDef = 0, nRes = 0, nHth = 0, nLev = 0, nExtra = 0,
          nMagic = 0;
  int32_t dexBonus = 0, defBonus = 0, resBonus = 0;
  Inventory inventory;
  std::vector<uint32_t> path;  // scripted path: packed cells (x low 16 bits, y high 16 bits)
  uint32_t pathStuck = 0;
  uint8_t patrolSide = 0;  // behaviours 2 and 3: 0 toward +30 pixels, 1 toward -30

  // Virtual operations in slot order.
  virtual void Think();
  virtual void CopyStats(const MapActor& other);
  virtual void SetStats(int32_t level, int32_t dex, int32_t str, int32_t def, int32_t extra,
                        int32_t knw, int32_t res, int32_t magic);
  virtual int32_t GetDexterity() const;
  virtual int32_t GetStrength() const;
  virtual int32_t GetDefense() const;
  virtual int32_t GetKnowledge() const;
  virtual int32_t GetResistance() const;
  virtual int32_t GetMagicKind() const;
  virtual void Heal(int32_t n);
  virtual void AddDexterity(int32_t n);
  virtual void AddStrength(int32_t n);
  virtual void AddDefense(int32_t n);
  virtual void AddKnowledge(int32_t n);
  virtual void AddResistance(int32_t n);
  // physical: 1 for a physical hit, 0 for a magical one. Returns 1 when the hit counted.
  virtual int TakeDamage(int32_t n, int physical);
  // 1 when the entry was used up.
  virtual int UseItem(InventoryEntry* entry);
  virtual int CanUseItem(const InventoryEntry* entry) const;

  virtual bool IsHero() const { return false; }
};

struct MapNpc : MapActor {
  // MapNpc_Init: the record's look and behaviour, box collision, no aggression.
  MapNpc(StoryWorld* world, M_NPC* npc);
  M_NPC* npc = nullptr;
};

struct MapMonster : MapActor {
  // MapMonster_Init: the record's look, behaviour and statistics; aggression 1; the items of
  // the record that the world knows.
  MapMonster(StoryWorld* world, M_MONSTER* monster);
  M_MONSTER* monster = nullptr;
  int32_t nLoot = 0;
  uint8_t temporary = 0;  // 1: made for a random encounter
  int32_t maxHp = 0;

  void Heal(int32_t n) override;
  void AddDexterity(int32_t n) override;
  void AddStrength(int32_t n) override;
  void AddDefense(int32_t n) override;
  void AddKnowledge(int32_t n) override;
  void AddResistance(int32_t n) override;
  int UseItem(InventoryEntry* entry) override;
};

// --- placement, attaching and the quest mark ----------------------------------------------
// Looks the level up in the world and stores it with the position and direction. An unknown
// level leaves the actor without a level: it then neither attaches nor moves.
void MapActor_SetPlacement(MapActor* actor, uint32_t level_uid, int32_t x, int32_t y,
                           int32_t direction);
// Puts the actor's sprite on the layer at (x, y) (building the walk sheet first when it has
// none). Returns false (and leaves the actor detached) without a level or layer.
bool MapActor_AttachAt(MapActor* actor, SpriteLayer* layer, int32_t x, int32_t y,
                       MS_MAPLEVEL* level);
bool MapActor_Attach(MapActor* actor, SpriteLayer* layer, MS_MAPLEVEL* level);
void MapActor_Detach(MapActor* actor);
void MapActor_ShowQuestMark(MapActor* actor);
void MapActor_HideQuestMark(MapActor* actor);
void MapActor_UpdateQuestMark(MapActor* actor);

// --- movement ------------------------------------------------------------------------------
// 1 when already facing the direction, else 0 after one turning step.
int MapActor_TurnToward(MapActor* actor, int32_t target);
// One pixel step along one axis with sliding; 1 when it slid sideways.
int MapActor_StepAxis(MapActor* actor, int32_t dx, int32_t dy);
// 0 at the target, 1 still turning, 2 blocked or turned only (move 0), 3 moved or waiting.
int MapActor_MoveTowards(MapActor* actor, int32_t tx, int32_t ty, int move);
// Shows the picture of the walk frame table for the actor's direction and walk phase (row 0
// with standing set).
void MapActor_ShowWalkPicture(MapActor* actor, bool standing);
// The picture of the 24-picture walk sheet for a direction and walk phase.
int32_t WalkFramePicture(int32_t direction, int32_t walk_phase);
// Whether the actor may stand with its reference point at (px, py).
bool MapActor_IsBlockedAt(const MapActor* actor, int32_t px, int32_t py);

// The characters of a world as the collision test sees them: the hero, and the character
// and monster instances of a level. The holder of the level passes one to
// Collision_SetContext together with its block grid.
class ActorCollision : public CollisionActors {
 public:
  explicit ActorCollision(const StoryWorld* world) : world_(world) {}
  bool Hero(CollisionBody* out) const override;
  bool ForEachCharacter(const MS_MAPLEVEL* level, Visit visit, void* context) const override;

 private:
  const StoryWorld* world_;
};

// a + b in 32 bits, wrapping as the device's arithmetic did (statistics come from saves).
inline int32_t WrapAdd(int32_t a, int64_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(a) + b));
}

// --- geometry and statistics ---------------------------------------------------------------
// 0..39 in steps of 5, or -1 for (0, 0).
int32_t DirectionFromVector(int32_t dx, int32_t dy);
// Whole pixels between the two actors' positions.
int32_t ActorDistance(const MapActor* a, const MapActor* b);
void MapActor_UpdateHitPoints(MapActor* actor);
