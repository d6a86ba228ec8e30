/*
 * Handles the characters that stand on a level: inventory lists, building non-player characters
 * and monsters from their story records, combat statistics, sprite attaching and the quest mark,
 * turning and pixel stepping, and the per-tick behaviour in Think. An actor must be attached
 * through MapActor_AttachAt before it can move, because the blocking test treats an actor without
 * a sprite or level as fully blocked. Think drives movement through Face and WalkTo. These call
 * MapActor_MoveTowards, which turns with MapActor_TurnToward and steps with MapActor_StepAxis. The
 * sprite, layer, walk sheet and quest mark fields are shared state that attach, detach and the
 * quest-mark functions keep consistent.
 */
#include "world/actors.h"

#include <cstdlib>

#include "core/fixed.h"
#include "gfx/sprite.h"
#include "gfx/spritelayer.h"
#include "platform/clock.h"
#include "story/story_records.h"
#include "story/story_world.h"
#include "world/charpics.h"
#include "world/hero.h"
#include "world/region.h"

namespace {

// Picture of the 24-picture walk sheet by walk-cycle row and direction / 2.
constexpr int8_t kWalkFrames[4][20] = {
    {7, 7, 10, 10, 13, 13, 13, 16, 16, 19, 19, 19, 22, 22, 1, 1, 1, 4, 4, 7},
    {6, 6, 9, 9, 12, 12, 12, 15, 15, 18, 18, 18, 21, 21, 0, 0, 0, 3, 3, 6},
    {7, 7, 10, 10, 13, 13, 13, 16, 16, 19, 19, 19, 22, 22, 1, 1, 1, 4, 4, 7},
    {8, 8, 11, 11, 14, 14, 14, 17, 17, 20, 20, 20, 23, 23, 2, 2, 2, 5, 5, 8},
};

int32_t Sign(int32_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// C++ % keeps the sign of the dividend, so negatives are shifted back into range: -1 % 40 is -1,
// giving 39; 41 gives 1.
int32_t WrapDirection(int32_t d) {
  d %= kDirectionCount;
  return d < 0 ? d + kDirectionCount : d;
}

// A pixel coordinate in 16.16, wrapping in 32 bits as the device's arithmetic did.
int32_t ToFix(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) << 16); }

// Whole pixels between two points (16.16 distance of the pixel coordinates, truncated).
int32_t PixelDistance(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // Each coordinate is shifted into 16.16 with 32-bit wrapping, so coordinates beyond about ±32767
  // wrap before the distance is taken. Dividing by kFixOne truncates to whole pixels.
  return FixDistance(ToFix(x0), ToFix(y0), ToFix(x1), ToFix(y1)) / kFixOne;
}

// Requires a non-null questMark. It centres the mark horizontally over the actor and raises it by
// its frame height, less 2 pixels.
void QuestMarkPosition(const MapActor* a, int32_t* mx, int32_t* my) {
  const Sprite* m = a->questMark;
  *mx = a->x + m->frameWidth / 2;
  *my = a->y - m->frameHeight + 2;
}

// Requires a non-empty path. Resetting pathStuck gives the next cell its own ten blocked tries in
// Think.
void PathDropFirst(MapActor* a) {
  a->path.erase(a->path.begin());
  a->pathStuck = 0;
}

}  // namespace

// --- inventory ---------------------------------------------------------------------------

InventoryEntry* Inventory_Append(Inventory& list, M_ITEM* item, uint32_t usage) {
  // A null item or a full list returns null and leaves the list unchanged.
  if (!item || list.size() >= kMaxInventoryEntries) return nullptr;
  // Each entry is heap-owned, so its address survives vector growth and erasure of other entries.
  list.push_back(std::make_unique<InventoryEntry>(InventoryEntry{item, usage}));
  return list.back().get();
}

int32_t Inventory_IndexOf(const Inventory& list, const InventoryEntry* entry) {
  if (!entry) return -1;
  // The search matches by entry pointer, not by item, so two entries for the same item stay
  // distinct.
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == entry) return static_cast<int32_t>(i);
  return -1;
}

std::unique_ptr<InventoryEntry> Inventory_Take(Inventory& list, const InventoryEntry* entry) {
  int32_t i = Inventory_IndexOf(list, entry);
  if (i < 0) return nullptr;
  // Ownership is moved out before the erase, so the entry outlives its slot in the list.
  std::unique_ptr<InventoryEntry> taken = std::move(list[static_cast<size_t>(i)]);
  list.erase(list.begin() + i);
  return taken;
}

// --- construction --------------------------------------------------------------------------

MapActor::MapActor(StoryWorld* w, uint32_t premade_value, uint32_t body_value,
                   uint32_t head_value, uint32_t hair_value, int32_t collision_mode)
    : premade(premade_value), body(body_value), head(head_value), hair(hair_value),
      collisionMode(collision_mode), world(w) {}

MapActor::~MapActor() {
  // Only an actor with something attached is detached. Detach also frees the walk sheet.
  if (sprite || walkSheet || questMark) MapActor_Detach(this);
}

MapNpc::MapNpc(StoryWorld* w, M_NPC* record)
    : MapActor(w, record->CharPremade, record->CharBody, record->CharHead, record->CharHair,
               kCollisionBox),
      npc(record) {
  aggression = 0;
  behaviour = record->Behavior;
  // Behaviour 0 and the fixed-facing behaviours 6..9 only turn and never walk, so they get the
  // standing-only sheet.
  fullSheet = (behaviour == 0 || (behaviour >= 6 && behaviour <= 9)) ? 0 : 1;
  static const int32_t kFacing[4] = {DIR_UP, DIR_DOWN, DIR_LEFT, DIR_RIGHT};
  // Example: behaviour 7 takes kFacing[1], DIR_DOWN.
  if (behaviour >= 6 && behaviour <= 9) direction = kFacing[behaviour - 6];
}

MapMonster::MapMonster(StoryWorld* w, M_MONSTER* record)
    : MapActor(w, record->CharPremade, record->CharBody, record->CharHead, record->CharHair,
               kCollisionBox),
      monster(record) {
  aggression = 1;
  behaviour = record->Behavior;
  nDex = record->nDex;
  nStr = record->nStr;
  nKnw = record->nKnw;
  nDef = record->nDef;
  nRes = record->nRes;
  nHth = record->nHth;
  nLev = record->nLev;
  nMagic = record->nElmGrp;
  nLoot = record->nLoot;
  // maxHp is only the Heal cap when the monster has no record.
  maxHp = record->nHth;
  for (uint32_t uid : record->lItemUIDs) {
    M_ITEM* item = w ? StoryWorld_FindItemByUid(w, uid) : nullptr;
    if (!item) continue;
    // Items the world cannot find by uid are skipped. Group 3 items start with one use, and others
    // with the item's own Usage.
    Inventory_Append(inventory, item, item->iGroupId == 3 ? 1u : item->Usage);
  }
  static const int32_t kFacing[4] = {DIR_UP, DIR_DOWN, DIR_LEFT, DIR_RIGHT};
  if (behaviour >= 6 && behaviour <= 9) direction = kFacing[behaviour - 6];
  // Monsters always use the full 24-picture sheet, whatever their behaviour.
  fullSheet = 1;
}

// --- statistics ----------------------------------------------------------------------------

void MapActor::CopyStats(const MapActor& o) {
  nLev = o.nLev;
  nDex = o.nDex;
  nStr = o.nStr;
  nDef = o.nDef;
  nKnw = o.nKnw;
  nRes = o.nRes;
  nExtra = o.nExtra;
  nMagic = o.nMagic;
  // Health is recomputed from the copied level rather than copied, and the bonuses stay this
  // actor's own.
  MapActor_UpdateHitPoints(this);
}

void MapActor::SetStats(int32_t level_value, int32_t dex, int32_t str, int32_t def,
                        int32_t extra, int32_t knw, int32_t res, int32_t magic) {
  nLev = level_value;
  nDex = dex;
  nStr = str;
  nDef = def;
  nExtra = extra;
  nKnw = knw;
  nRes = res;
  nMagic = magic;
  MapActor_UpdateHitPoints(this);
}

// The bonus is added with 32-bit wrapping, so extreme saved values wrap instead of overflowing.
int32_t MapActor::GetDexterity() const { return WrapAdd(nDex, dexBonus); }
int32_t MapActor::GetStrength() const { return nStr; }
int32_t MapActor::GetDefense() const { return WrapAdd(nDef, defBonus); }
int32_t MapActor::GetKnowledge() const { return nKnw; }
int32_t MapActor::GetResistance() const { return WrapAdd(nRes, resBonus); }
int32_t MapActor::GetMagicKind() const { return nMagic; }
// The base class ignores healing and stat increases; only MapMonster overrides them.
void MapActor::Heal(int32_t) {}
void MapActor::AddDexterity(int32_t) {}
void MapActor::AddStrength(int32_t) {}
void MapActor::AddDefense(int32_t) {}
void MapActor::AddKnowledge(int32_t) {}
void MapActor::AddResistance(int32_t) {}
int MapActor::TakeDamage(int32_t n, int) {
  // The damage is subtracted whatever the physical flag. Health may fall below zero, and the hit
  // always counts.
  nHth = WrapAdd(nHth, -static_cast<int64_t>(n));
  return 1;
}
int MapActor::UseItem(InventoryEntry*) { return 0; }
int MapActor::CanUseItem(const InventoryEntry*) const { return 1; }

void MapMonster::Heal(int32_t n) {
  const int32_t cap = monster ? monster->nHth : maxHp;
  // The sum is taken in 64 bits and then capped. Example: health 90, heal 20, cap 100 gives 100. A
  // negative n lowers health with no floor.
  nHth = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(nHth) + n, cap));
}
void MapMonster::AddDexterity(int32_t n) { nDex = WrapAdd(nDex, n); }
void MapMonster::AddStrength(int32_t n) { nStr = WrapAdd(nStr, n); }
void MapMonster::AddDefense(int32_t n) { nDef = WrapAdd(nDef, n); }
void MapMonster::AddKnowledge(int32_t n) { nKnw = WrapAdd(nKnw, n); }
void MapMonster::AddResistance(int32_t n) { nRes = WrapAdd(nRes, n); }
int MapMonster::UseItem(InventoryEntry* entry) {
  // A potion that is used up stays at 0 uses (it never wraps round to "unlimited").
  if (entry && entry->item && entry->item->iGroupId == 3 && entry->usage > 0) --entry->usage;
  return 0;
}

void MapActor_UpdateHitPoints(MapActor* a) {
  // Example: level 3 gives 25 + 45 = 70 hit points.
  a->nHth = WrapAdd(25, static_cast<int64_t>(a->nLev) * 15);
}

// --- placement and attaching ---------------------------------------------------------------

void MapActor_SetPlacement(MapActor* a, uint32_t level_uid, int32_t x, int32_t y,
                           int32_t direction) {
  // An unknown uid stores a null level, which later makes attaching fail and blocks movement.
  a->level = a->world ? static_cast<MS_MAPLEVEL*>(StoryWorld_FindLevelByUid(a->world, level_uid))
                      : nullptr;
  a->x = x;
  a->y = y;
  a->direction = WrapDirection(direction);
}

bool MapActor_AttachAt(MapActor* a, SpriteLayer* layer, int32_t x, int32_t y,
                       MS_MAPLEVEL* level) {
  // Detaching always clears walkSheet, so the check below always finds no sheet, and a fresh sheet
  // is built on every attach.
  if (a->sprite || a->walkSheet || a->questMark) MapActor_Detach(a);
  // An actor without a level has nowhere to stand: it stays off the map.
  if (!layer || !level) return false;
  if (!a->walkSheet) {
    // The scratch layer lives only for this block. The returned sheet is kept in walkSheet and
    // deleted by MapActor_Detach.
    SpriteLayer scratch;
    a->walkSheet = BuildWalkSheet(a->world, &scratch, a->premade, a->body, a->head, a->hair,
                                  a->fullSheet);
  }
  a->level = level;
  a->x = x;
  a->y = y;
  a->layer = layer;
  // Depth is y + kActorZ, so depth grows with y.
  a->sprite = SpriteLayer_AddCopy(layer, a->walkSheet, x, y, y + kActorZ, 0, SPRITE_OBSTACLE, 0);
  MapActor_ShowWalkPicture(a, false);
  // Detaching removed the mark, so a flagged mark is added again here.
  if (a->questMarkOn) MapActor_ShowQuestMark(a);
  return true;
}

bool MapActor_Attach(MapActor* a, SpriteLayer* layer, MS_MAPLEVEL* level) {
  return MapActor_AttachAt(a, layer, a->x, a->y, level);
}

void MapActor_Detach(MapActor* a) {
  delete a->walkSheet;
  a->walkSheet = nullptr;
  // The quest mark must be removed while layer is still set, because MapActor_HideQuestMark uses
  // layer to remove it. Clearing layer first would make it delete the sprite directly instead.
  MapActor_HideQuestMark(a);
  if (a->sprite) {
    if (a->layer) SpriteLayer_Remove(a->layer, a->sprite);
    else delete a->sprite;
  }
  a->sprite = nullptr;
  a->layer = nullptr;
}

void MapActor_ShowQuestMark(MapActor* a) {
  // This prevents a second mark, and it needs a layer to place one.
  if (a->questMark || !a->layer) return;
  a->questMark = SpriteLayer_AddSprite(a->layer, u"gfx\\questmark.spr", a->x, a->y,
                                       a->y + kQuestMarkZ, 0, 0, 0);
  // If the mark cannot be made, questMark stays null, and MapActor_UpdateQuestMark retries every
  // tick while the flag is on.
  if (!a->questMark) return;
  int32_t mx, my;
  // The mark is placed first at the actor's position and then moved once its frame size is known.
  QuestMarkPosition(a, &mx, &my);
  Sprite_SetPos(a->questMark, mx, my, a->y + kQuestMarkZ);
  Sprite_PlayAnimation(a->questMark, "Move");
}

void MapActor_HideQuestMark(MapActor* a) {
  if (!a->questMark) return;
  if (a->layer) SpriteLayer_Remove(a->layer, a->questMark);
  else delete a->questMark;
  a->questMark = nullptr;
}

void MapActor_UpdateQuestMark(MapActor* a) {
  if (!a->questMarkOn) return;
  // An existing mark follows the actor and advances its animation. A missing one is created only
  // while the actor is attached.
  if (a->questMark) {
    int32_t mx, my;
    QuestMarkPosition(a, &mx, &my);
    Sprite_SetPos(a->questMark, mx, my, a->y + kQuestMarkZ);
    Sprite_AnimationTick(a->questMark);
  } else if (a->sprite) {
    MapActor_ShowQuestMark(a);
  }
}

// --- pictures and movement -----------------------------------------------------------------

int32_t WalkFramePicture(int32_t direction, int32_t walk_phase) {
  // Every 80 walk-phase units move on one row, cycling through the four rows. The unsigned cast
  // sends a negative phase through as a large value. Example: phase 170 gives row 2.
  const int32_t row = static_cast<int32_t>((static_cast<uint32_t>(walk_phase) / 80u) % 4u);
  // The 40 directions fold onto 20 columns. Example: direction 25 reads column 12.
  return kWalkFrames[row][WrapDirection(direction) / 2];
}

void MapActor_ShowWalkPicture(MapActor* a, bool standing) {
  if (!a->sprite) return;
  int32_t picture = WalkFramePicture(a->direction, standing ? 0 : a->walkPhase);
  // Dividing by 3 maps the 24 walking pictures onto 8 standing ones. Example: picture 13 becomes
  // 4.
  if (!a->fullSheet) picture /= 3;
  if (a->layer) SpriteLayer_SetSpriteFrame(a->layer, a->sprite, picture);
  else Sprite_SetFrame(a->sprite, picture);
}

bool MapActor_IsBlockedAt(const MapActor* a, int32_t px, int32_t py) {
  // An actor that is not on the map does not move.
  if (!a->sprite || !a->level) return true;
  // A nonzero result from the collision test means blocked.
  return IsPositionBlocked(nullptr, px, py, a->sprite, a->level, a->collisionMode) != 0;
}

int MapActor_TurnToward(MapActor* a, int32_t target) {
  target = WrapDirection(target);
  // Already facing: the sprite is moved to the current x and y here. Steps taken later in the same
  // MoveTowards call appear on the next call.
  if (a->direction == target) {
    if (a->sprite) {
      Sprite_SetPos(a->sprite, a->x, a->y, a->y + kActorZ);
      MapActor_ShowWalkPicture(a, false);
    }
    return 1;
  }
  a->walkPhase = 0;
  // up counts clockwise steps and down counterclockwise steps. Example: from 38 to 2, up is 4 and
  // down is 36, so the actor turns +1.
  const int32_t up = (target - a->direction + kDirectionCount) % kDirectionCount;
  const int32_t down = (a->direction - target + kDirectionCount) % kDirectionCount;
  // On a tie the actor turns -1, except toward direction 0. Example: from 5 to 25 it goes to 4,
  // and from 20 to 0 it goes to 21.
  if (down < up || (down == up && target != 0)) a->direction = WrapDirection(a->direction - 1);
  else a->direction = WrapDirection(a->direction + 1);
  MapActor_ShowWalkPicture(a, true);
  return 0;
}

int MapActor_StepAxis(MapActor* a, int32_t dx, int32_t dy) {
  // Callers pass one nonzero axis, so s is that axis's sign.
  const int32_t s = Sign(dx + dy);
  const int32_t sx = dx != 0 ? s : 0, sy = dx != 0 ? 0 : s;
  const int32_t rx = a->x + 16, ry = a->y + 16;  // reference point
  if (s == 0) return 0;
  if (!MapActor_IsBlockedAt(a, rx + sx, ry + sy)) {
    a->x += sx;
    a->y += sy;
    return 0;
  }
  // The sideways axis: +y for a step along x, +x for a step along y.
  const int32_t px = sx != 0 ? 0 : 1, py = sx != 0 ? 1 : 0;
  auto lane = [&](int32_t side, int32_t limit) {
    // The sideways search tries offsets 1, 3 … 19 below limit. It gives up at the first blocked
    // sideways point and returns the first offset where the forward step is free.
    for (int32_t o = 1; o <= 19 && o < limit; o += 2) {
      const int32_t ox = rx + side * px * o, oy = ry + side * py * o;
      if (MapActor_IsBlockedAt(a, ox, oy)) return 0;
      if (!MapActor_IsBlockedAt(a, ox + sx, oy + sy)) return o;
    }
    return 0;
  };
  const int32_t positive = lane(1, 20);
  // The negative search is limited to offsets below a positive hit, so any negative result is
  // strictly nearer. Ties go positive. Example: +5 and -3 free gives -1.
  const int32_t negative = lane(-1, positive ? positive : 20);
  if (!positive && !negative) return 0;
  const int32_t side = negative ? -1 : 1;  // a negative lane is always the nearer one
  // A slide moves only one pixel sideways, not forward. Later calls reach the free lane.
  a->x += side * px;
  a->y += side * py;
  return 1;
}

int MapActor_MoveTowards(MapActor* a, int32_t tx, int32_t ty, int move) {
  int32_t last_dx = 0, last_dy = 0;
  const int32_t rounds = a->run ? 2 : 1;
  for (int32_t i = 0; i < rounds; ++i) {
    // For each round the accumulator gains 10 for a walking hero, 8 for a running hero and 8 for
    // box actors, and each round costs 10. Example: a box actor starting at 0 walking straight
    // ends successive calls at -2, -4, -6, -8 and -10; the next call leaves -2 and waits.
    a->speed += a->collisionMode == 0 ? (5 - a->run) * 2 : 8;
    // Waiting keeps the credit already added.
    if (a->speed < 0) return 3;
    a->speed -= 10;
    const int32_t d = DirectionFromVector(tx - a->x, ty - a->y);
    if (d < 0) {
      a->walkPhase = 0;
      MapActor_ShowWalkPicture(a, true);
      return 0;
    }
    // Turning takes the whole call; the actor only steps once it faces the target.
    if (MapActor_TurnToward(a, d) == 0) return 1;
    if (!move) {
      a->walkPhase = 0;
      return 2;
    }
    const int32_t ox = a->x, oy = a->y;
    bool stepped_x = false;
    int slid = 0;
    if (tx != a->x) {
      stepped_x = true;
      // The x axis is stepped first.
      slid = MapActor_StepAxis(a, Sign(tx - a->x), 0);
    }
    // When the x step slid sideways, y was already moved, so no y step follows.
    if ((!stepped_x || !slid) && ty != a->y) MapActor_StepAxis(a, 0, Sign(ty - a->y));
    last_dx = a->x - ox;
    last_dy = a->y - oy;
    if (last_dx == 0 && last_dy == 0) break;
  }
  if (last_dx == 0 && last_dy == 0) {
    a->walkPhase = 0;
    return 2;
  }
  // This is the fixed-point length of the last round's displacement. A straight pixel costs 10,
  // and a diagonal one about 14 after truncation.
  const int32_t length = FixSqrt((last_dx * last_dx + last_dy * last_dy) * kFixOne);
  const int32_t cost = static_cast<int32_t>((10 * static_cast<int64_t>(length)) / kFixOne);
  a->speed += 10 - cost;
  // Walk phase grows by the cost, which selects the walk-sheet row.
  a->walkPhase = WrapAdd(a->walkPhase, cost);
  return 3;
}

int32_t DirectionFromVector(int32_t dx, int32_t dy) {
  if (dx == 0 && dy == 0) return -1;
  const int32_t adx = std::abs(dx), ady = std::abs(dy);
  // Mostly horizontal vectors give left or right. Example: (10, -4) has 4 < 5, giving DIR_RIGHT.
  if (dy == 0 || ady < adx / 2) return dx < 0 ? DIR_LEFT : DIR_RIGHT;
  // Example: (3, -7) has 7 > 6, giving DIR_UP. (4, -5) falls through to DIR_UP_RIGHT. Only
  // multiples of 5 are returned.
  if (ady > 2 * adx) return dy < 0 ? DIR_UP : DIR_DOWN;
  if (dy < 0) return dx < 0 ? DIR_UP_LEFT : DIR_UP_RIGHT;
  return dx < 0 ? DIR_DOWN_LEFT : DIR_DOWN_RIGHT;
}

int32_t ActorDistance(const MapActor* a, const MapActor* b) {
  return PixelDistance(a->x, a->y, b->x, b->y);
}

// --- the think step ------------------------------------------------------------------------

namespace {

// Face passes move 0 and never changes position. WalkTo steps.
int Face(MapActor* a, int32_t px, int32_t py) { return MapActor_MoveTowards(a, px, py, 0); }
int WalkTo(MapActor* a, int32_t px, int32_t py) { return MapActor_MoveTowards(a, px, py, 1); }

bool OtherNpcWithin(const MapActor* a, int32_t limit) {
  if (!a->level) return false;
  // Only the level's npcs list is scanned, not its monsters, and the actor itself is skipped.
  for (WorldObject* o : a->level->npcs) {
    const auto* other = dynamic_cast<const MapActor*>(o);
    if (other && other != a && ActorDistance(a, other) < limit) return true;
  }
  return false;
}

// Wander state 1: pick a new target around home, or keep turning.
void PickWanderTarget(MapActor* a) {
  const bool crowded = OtherNpcWithin(a, 40);
  for (int32_t i = 0; i < 500; ++i) {
    const int32_t tx = a->homeX - 100 + plat::Rand() % 201;
    const int32_t ty = a->homeY - 100 + plat::Rand() % 201;
    // The draws are made whatever the outcome; the tests are skipped when another
    // character stands too close, since then no target can be taken.
    if (crowded) continue;
    // The target must be free at its reference point, and so must the midpoint of the way there.
    if (IsPositionBlocked(nullptr, tx + 16, ty + 16, a->sprite, a->level, kCollisionBox)) continue;
    const int32_t mx = (a->x + tx) / 2, my = (a->y + ty) / 2;
    if (IsPositionBlocked(nullptr, mx + 16, my + 16, a->sprite, a->level, kCollisionBox)) continue;
    a->wanderX = tx;
    a->wanderY = ty;
    // Wander state 0 makes the next wander tick walk to this target.
    a->wanderState = 0;
    return;
  }
  // With no target found, the actor turns toward a new random direction for another 50 ticks
  // before trying again.
  a->ticks = 0;
  a->walkPhase = 0;
  a->wanderX = plat::Rand() % kDirectionCount;
}

void Wander(MapActor* a, const MapActor* hero, int32_t d, bool near) {
  const int32_t hx = hero ? hero->x : 0, hy = hero ? hero->y : 0;
  // Aggression 1 chases the hero within 100 pixels. Aggression 2 runs after the hero within 70
  // pixels, but only while the hero is within 200 of home.
  if (hero && a->aggression == 1 && d < 100) {
    WalkTo(a, hx, hy);
    return;
  }
  if (hero && a->aggression == 2 && d < 70 &&
      PixelDistance(hx, hy, a->homeX, a->homeY) < 200) {
    a->run = 1;
    WalkTo(a, hx, hy);
    return;
  }
  if (near) {
    Face(a, hx, hy);
    return;
  }
  // Odd ticks are skipped, so wandering acts every other tick.
  if (a->ticks & 1) return;
  if (a->wanderState == 0) {
    const int r = WalkTo(a, a->wanderX, a->wanderY);
    // The random generator is reseeded from the clock on each walking tick.
    plat::Srand(plat::GetTickCount());
    if ((r == 1 || r == 3) && a->wanderX != 0) return;
    // Arrival, a block, or a zero wanderX switch the actor to turning toward a random direction
    // held in wanderX.
    a->wanderState = 1;
    a->ticks = 0;
    a->wanderX = plat::Rand() % kDirectionCount;
  }
  // The actor picks a new target only once it faces the chosen direction after more than 50 ticks.
  if (MapActor_TurnToward(a, a->wanderX) == 1 && a->ticks > 50) PickWanderTarget(a);
  a->walkPhase = 0;
}

}  // namespace

void MapActor::Think() {
  ++ticks;
  const MapActor* hero = world ? StoryWorld_Hero(world) : nullptr;
  const int32_t hx = hero ? hero->x : 0, hy = hero ? hero->y : 0;
  // Without a hero nothing is near.
  const int32_t d = hero ? PixelDistance(hx, hy, x, y) : INT32_MAX;
  // heroNear counts consecutive ticks with the hero closer than 45 pixels.
  if (d < 45) ++heroNear;
  else heroNear = 0;
  // run is cleared every tick. Behaviour 4 copies the hero's value afterwards.
  run = 0;

  // A scripted path overrides behaviour while active.
  if (active && !path.empty()) {
    const uint32_t cell = path.front();
    const int32_t px = static_cast<int32_t>(cell & 0xFFFF) * 32;
    // Cells are 32-pixel squares. Example: cell 0x00050003 is (96, 160).
    const int32_t py = static_cast<int32_t>(cell >> 16) * 32;
    if (x == px && y == py) {
      PathDropFirst(this);
    } else if (WalkTo(this, px, py) == 2 && ++pathStuck >= 10) {
      PathDropFirst(this);
    }
    MapActor_UpdateQuestMark(this);
    return;
  }
  // Inactive actors take the idle behaviour 0.
  const uint32_t b = active ? behaviour : 0;
  if (b > 11) {
    MapActor_UpdateQuestMark(this);
    return;
  }
  // The hero counts as near only for ticks 1 to 199 of a stay; after that the actor stops facing
  // the hero.
  const bool near = heroNear >= 1 && heroNear <= 199;
  const bool aggressive = aggression != 0;
  switch (b) {
    case 0:
    case 10:
      if (aggressive || heroNear == 0 || heroNear >= 200) {
        if (hero && aggressive && d < 100) {
          WalkTo(this, hx, hy);
        } else {
          if (ticks % 100 == 1) lookOffset = plat::Rand() % 31 - 15;
          // On odd ticks the actor faces a point 3 pixels below itself, offset sideways by
          // lookOffset, which is redrawn every 100 ticks.
          if (ticks & 1) Face(this, x + lookOffset, y + 3);
        }
      } else if (near) {
        Face(this, hx, hy);
      }
      break;
    case 2:
    case 3:
      if (hero && aggressive && d < 100) {
        WalkTo(this, hx, hy);
      } else if (near) {
        Face(this, hx, hy);
      } else {
        // The target is 30 pixels ahead of the current position, so it moves with the actor. The
        // patrol only reverses when blocked (result 2).
        const int32_t step = patrolSide ? -30 : 30;
        const int r = b == 2 ? WalkTo(this, x + step, y) : WalkTo(this, x, y + step);
        if (r == 2) patrolSide ^= 1;
      }
      break;
    case 4:
      if (!hero) break;
      run = hero->run;
      if (aggressive && d < 200) {
        WalkTo(this, hx, hy);
      } else if (d > 55) {
        if (d <= 80) {
          if (following) WalkTo(this, hx, hy);
        } else {
          following = 1;
          if (d <= 100) WalkTo(this, hx, hy);
          else if (std::abs(hx - x) <= std::abs(hy - y)) WalkTo(this, hx + 20, hy);
          else WalkTo(this, hx, hy + 20);
        }
      } else {
        following = 0;
        // 2x - hx mirrors the hero through the actor, so the actor walks straight away. Example:
        // actor (100,100), hero (120,100) gives target (80,100).
        if (d < 40) WalkTo(this, 2 * x - hx, 2 * y - hy);
      }
      break;
    case 5:
      if (hero && d < 80) WalkTo(this, 2 * x - hx, 2 * y - hy);
      break;
    case 6:
    case 7:
    case 8:
    case 9: {
      // The look offsets follow the same up, down, left, right order as the constructors' kFacing.
      static const int32_t kLook[4][2] = {{0, -20}, {0, 20}, {-20, 0}, {20, 0}};
      if (near) Face(this, hx, hy);
      else Face(this, x + kLook[b - 6][0], y + kLook[b - 6][1]);
      break;
    }
    case 11:
      run = 0;
      // Within 200 pixels of home the actor guards. Outside it, with the hero near, the actor only
      // faces home and does not wander.
      if (PixelDistance(x, y, homeX, homeY) < 200) {
        aggression = 2;
      } else if (heroNear != 0) {
        Face(this, homeX, homeY);
        break;
      } else {
        aggression = 0;
      }
      Wander(this, hero, d, near);
      break;
    case 1:
      Wander(this, hero, d, near);
      break;
  }
  // The quest mark is updated after behaviour, so it tracks this tick's position.
  MapActor_UpdateQuestMark(this);
}

// --- collision view ------------------------------------------------------------------------

bool ActorCollision::Hero(CollisionBody* out) const {
  const MapHero* hero = world_ ? StoryWorld_Hero(world_) : nullptr;
  // With no world or hero, out is left untouched.
  if (!hero) return false;
  out->sprite = hero->sprite;
  out->x = hero->x;
  out->y = hero->y;
  return true;
}

bool ActorCollision::ForEachCharacter(const MS_MAPLEVEL* level, Visit visit,
                                      void* context) const {
  if (!level) return false;
  // npcs are visited before monsters, and a visitor returning true stops the walk with true.
  // Non-actors are skipped; unattached actors pass a null sprite.
  for (const auto* list : {&level->npcs, &level->monsters}) {
    for (WorldObject* o : *list) {
      const auto* a = dynamic_cast<const MapActor*>(o);
      if (!a) continue;
      CollisionBody body{a->sprite, a->x, a->y};
      if (visit(body, context)) return true;
    }
  }
  return false;
}
