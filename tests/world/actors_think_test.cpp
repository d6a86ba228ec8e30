#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "world/actors_fixture.h"

namespace {

struct ActorThink : ActorsFixture {
  std::vector<std::unique_ptr<M_NPC>> npcRecords;
  std::vector<std::unique_ptr<M_MONSTER>> monsterRecords;
  TestItems items;

  M_NPC* NpcRecord(uint8_t behaviour, uint8_t premade = 1) {
    npcRecords.push_back(std::make_unique<M_NPC>());
    npcRecords.back()->Behavior = behaviour;
    npcRecords.back()->CharPremade = premade;
    return npcRecords.back().get();
  }
  MapNpc* PlaceNpc(int32_t x, int32_t y, uint8_t behaviour) {
    MapNpc* n = Place<MapNpc>(x, y, NpcRecord(behaviour));
    n->homeX = x;
    n->homeY = y;
    n->active = 1;
    level.npcs.push_back(n);
    return n;
  }
  void Think(MapActor* a, int times) {
    for (int i = 0; i < times; ++i) a->Think();
  }
};

TEST_F(ActorThink, NewCharactersFaceByTheirBehaviourAndPickTheirSheet) {
  const struct {
    uint8_t behaviour;
    int32_t facing;
    uint8_t full;
  } cases[] = {{0, 30, 0}, {1, 30, 1}, {2, 30, 1}, {4, 30, 1}, {6, 10, 0},
               {7, 30, 0}, {8, 0, 0},  {9, 20, 0}, {10, 30, 1}, {11, 30, 1}};
  for (const auto& c : cases) {
    MapNpc n(world.get(), NpcRecord(c.behaviour));
    EXPECT_EQ(n.direction, c.facing) << int(c.behaviour);
    EXPECT_EQ(n.fullSheet, c.full) << int(c.behaviour);
    EXPECT_EQ(n.aggression, 0u);
    EXPECT_EQ(n.collisionMode, 1);
  }
}

TEST_F(ActorThink, LookoutFacesTheHeroWhileNearThenLooksAwayAgain) {
  MapNpc* n = PlaceNpc(300, 300, 9);
  EXPECT_EQ(n->direction, 20);
  Think(n, 30);
  EXPECT_EQ(n->direction, 20);  // the hero is away: it keeps facing right
  PlaceHero(270, 300);          // 30 pixels to its left
  std::vector<int32_t> turned;
  for (int i = 0; i < 30; ++i) {
    n->Think();
    if (turned.empty() || turned.back() != n->direction) turned.push_back(n->direction);
  }
  EXPECT_EQ(n->heroNear, 30u);
  ASSERT_GE(turned.size(), 3u);
  EXPECT_EQ(turned[1], 21);  // turned through 21, 22, ... to face the hero
  EXPECT_EQ(turned[2], 22);
  EXPECT_EQ(n->direction, 0);
  Think(n, 169);
  EXPECT_EQ(n->heroNear, 199u);
  EXPECT_EQ(n->direction, 0);
  Think(n, 30);
  EXPECT_EQ(n->heroNear, 229u);  // grows on while the hero stays
  EXPECT_EQ(n->direction, 20);   // from 200 on it looks right again
  MapActor_AttachAt(Hero(), &objects, 100, 100, &level);
  n->Think();
  EXPECT_EQ(n->heroNear, 0u);
}

TEST_F(ActorThink, AnInactiveCharacterStandsAndIgnoresItsPath) {
  MapNpc* n = PlaceNpc(300, 300, 5);
  n->active = 0;
  n->path.push_back(20u | 9u << 16);
  PlaceHero(290, 300);
  Think(n, 30);
  EXPECT_EQ(n->x, 300);  // no flight, no path
  EXPECT_EQ(n->path.size(), 1u);
  EXPECT_EQ(n->direction, 0);  // but it faces the hero as a standing character does
}

TEST_F(ActorThink, ScriptedPathCellsAreWalkedAndDroppedWhenReachedOrStuck) {
  MapNpc* n = PlaceNpc(320, 320, 0);
  n->direction = 20;
  n->path = {11u | 10u << 16, 11u | 12u << 16};
  int thinks = 0;
  while (n->path.size() == 2 && thinks < 200) {
    n->Think();
    ++thinks;
  }
  EXPECT_EQ(n->x, 352);  // the first cell reached, and dropped
  EXPECT_EQ(n->y, 320);
  ASSERT_EQ(n->path.size(), 1u);
  Think(n, 30);
  EXPECT_EQ(n->x, 352);
  EXPECT_GT(n->y, 320);  // on its way down to the second cell
  // Walled in below: after 10 blocked attempts the cell is given up.
  n->y = 340;
  n->direction = 30;
  AddObstacle(300, 340 + 16 + 1, 120, 10);
  thinks = 0;
  while (!n->path.empty() && thinks < 100) {
    n->Think();
    ++thinks;
  }
  EXPECT_TRUE(n->path.empty());
  EXPECT_EQ(n->y, 340);
  EXPECT_EQ(n->pathStuck, 0u);
  EXPECT_GE(thinks, 10);
  EXPECT_LE(thinks, 14);  // 10 blocked tries, plus the ticks spent waiting for speed
}

TEST_F(ActorThink, PatrolTurnsBackWhenBlocked) {
  MapNpc* n = PlaceNpc(300, 300, 2);
  n->direction = 20;
  AddObstacle(300 + 16 + 8 + 10, 280, 5, 60);
  Think(n, 40);
  EXPECT_EQ(n->patrolSide, 1);
  EXPECT_LT(n->x, 300 + 11);
  const int32_t right_end = n->x;
  Think(n, 60);
  EXPECT_LT(n->x, right_end);  // walking left now
}

TEST_F(ActorThink, FleeingCharacterRunsFromTheHero) {
  MapNpc* n = PlaceNpc(300, 300, 5);
  n->direction = 20;
  PlaceHero(240, 300);
  Think(n, 20);
  EXPECT_GT(n->x, 300);
  EXPECT_EQ(n->y, 300);
}

TEST_F(ActorThink, GuardTakesAggressionByItsDistanceFromHome) {
  MapNpc* n = PlaceNpc(300, 300, 11);
  n->Think();
  EXPECT_EQ(n->aggression, 2u);
  n->x = 300 + 250;
  n->Think();
  EXPECT_EQ(n->aggression, 0u);  // far from home and the hero away
  n->aggression = 2;
  PlaceHero(300 + 250 - 30, 300);
  n->direction = 10;
  n->Think();
  EXPECT_EQ(n->aggression, 2u);  // the hero is near: it only looks home
  EXPECT_EQ(n->direction, 9);
  EXPECT_EQ(n->x, 550);
}

TEST_F(ActorThink, WandererInACrowdKeepsTurningToRandomDirections) {
  MapNpc* n = PlaceNpc(300, 300, 1);
  PlaceNpc(330, 300, 0);  // another character within 40 pixels
  // Tick 1 is odd: nothing. Tick 2: no target yet, so the generator is seeded from the
  // clock and a direction drawn.
  Think(n, 2);
  EXPECT_EQ(n->wanderState, 1u);
  plat::CrtRandom r;
  r.Seed(4242);
  EXPECT_EQ(n->wanderX, r.Next() % 40);
  // Each time the turn is done and 50 ticks have passed, 500 target draws (two each) all
  // fail, and the next draw is the new direction.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 1000; ++i) r.Next();
    const int32_t next = r.Next() % 40;
    int guard = 0;
    const int32_t held = n->wanderX;
    while (n->wanderX == held && guard++ < 400) n->Think();
    if (next == held) continue;  // the same direction drawn again cannot be seen
    EXPECT_EQ(n->wanderX, next) << round;
    EXPECT_EQ(n->wanderState, 1u);
    EXPECT_EQ(n->ticks, 0u);
  }
  EXPECT_EQ(n->x, 300);
  EXPECT_EQ(n->y, 300);
}

TEST_F(ActorThink, WandererTakesTheFirstFreeTargetAroundHome) {
  MapNpc* n = PlaceNpc(300, 300, 1);
  Think(n, 2);
  plat::CrtRandom r;
  r.Seed(4242);
  const int32_t held = r.Next() % 40;
  ASSERT_EQ(n->wanderX, held);
  // Block the first drawn target so the second pair is taken.
  const int32_t x1 = 200 + r.Next() % 201, y1 = 200 + r.Next() % 201;
  const int32_t x2 = 200 + r.Next() % 201, y2 = 200 + r.Next() % 201;
  AddObstacle(x1 + 16 - 8, y1 + 16, 1, 1);  // at the target's left test point
  int guard = 0;
  while (n->wanderState == 1 && guard++ < 400) n->Think();
  ASSERT_EQ(n->wanderState, 0u);
  if (x1 != x2 || y1 != y2) {
    EXPECT_NE(n->wanderX * 1000 + n->wanderY, x1 * 1000 + y1);
    EXPECT_EQ(n->wanderX, x2);
    EXPECT_EQ(n->wanderY, y2);
  }
}

TEST_F(ActorThink, MonstersTakeTheirRecordsStatisticsAndKnownItems) {
  items.Add(world.get(), 0x10, 3, 7);     // a potion: one use for a monster
  items.Add(world.get(), 0x11, 1, 1000);  // a weapon keeps its usage
  monsterRecords.push_back(std::make_unique<M_MONSTER>());
  M_MONSTER* rec = monsterRecords.back().get();
  rec->Behavior = 8;
  rec->nDex = 4; rec->nStr = 5; rec->nKnw = 6; rec->nDef = 7; rec->nRes = 8;
  rec->nHth = 40; rec->nLev = 3; rec->nElmGrp = 2; rec->nLoot = 9;
  rec->lItemUIDs = {0x10, 0x999, 0x11};
  MapMonster m(world.get(), rec);
  EXPECT_EQ(m.direction, 0);
  EXPECT_EQ(m.aggression, 1u);
  EXPECT_EQ(m.fullSheet, 1);
  EXPECT_EQ(m.GetDexterity(), 4);
  EXPECT_EQ(m.GetStrength(), 5);
  EXPECT_EQ(m.GetKnowledge(), 6);
  EXPECT_EQ(m.GetDefense(), 7);
  EXPECT_EQ(m.GetResistance(), 8);
  EXPECT_EQ(m.nHth, 40);
  EXPECT_EQ(m.maxHp, 40);
  EXPECT_EQ(m.nLev, 3);
  EXPECT_EQ(m.GetMagicKind(), 2);
  EXPECT_EQ(m.nLoot, 9);
  ASSERT_EQ(m.inventory.size(), 2u);  // the unknown UID is skipped
  EXPECT_EQ(m.inventory[0]->usage, 1u);
  EXPECT_EQ(m.inventory[1]->usage, 1000u);

  // A potion is used down to 0 and stays there; other items are not used.
  InventoryEntry* potion = m.inventory[0].get();
  EXPECT_EQ(m.UseItem(potion), 0);
  EXPECT_EQ(potion->usage, 0u);
  EXPECT_EQ(m.UseItem(potion), 0);
  EXPECT_EQ(potion->usage, 0u);
  EXPECT_EQ(m.UseItem(m.inventory[1].get()), 0);
  EXPECT_EQ(m.inventory[1]->usage, 1000u);

  // Healing stops at the record's health; the stat additions count.
  m.TakeDamage(15, 1);
  EXPECT_EQ(m.nHth, 25);
  m.Heal(100);
  EXPECT_EQ(m.nHth, 40);
  m.AddDexterity(2);
  m.AddResistance(-3);
  EXPECT_EQ(m.GetDexterity(), 6);
  EXPECT_EQ(m.GetResistance(), 5);
}

TEST_F(ActorThink, PlainStatisticsAndTheirBonuses) {
  MapActor a(world.get(), 0, 0, 0, 0, 1);
  a.SetStats(4, 10, 11, 12, 13, 14, 15, 2);
  EXPECT_EQ(a.nHth, 4 * 15 + 25);
  a.dexBonus = 1; a.defBonus = 2; a.resBonus = 3;
  EXPECT_EQ(a.GetDexterity(), 11);
  EXPECT_EQ(a.GetStrength(), 11);
  EXPECT_EQ(a.GetDefense(), 14);
  EXPECT_EQ(a.GetKnowledge(), 14);
  EXPECT_EQ(a.GetResistance(), 18);
  a.Heal(50);
  a.AddStrength(5);
  EXPECT_EQ(a.nHth, 85);  // a plain actor neither heals nor grows
  EXPECT_EQ(a.GetStrength(), 11);
  MapActor b(world.get(), 0, 0, 0, 0, 1);
  b.CopyStats(a);
  EXPECT_EQ(b.nLev, 4);
  EXPECT_EQ(b.nExtra, 13);
  EXPECT_EQ(b.dexBonus, 0);
  EXPECT_EQ(b.nHth, 85);
}

}  // namespace
