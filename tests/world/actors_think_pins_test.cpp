// The think behaviours that are easy to get subtly wrong: the follower's point beside the
// hero, its following flag and its running with the hero; the standing characters' look
// around and their chase when aggressive (also once the hero counts as near); the guarding
// wanderer's run, only inside 70 pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "world/actors_fixture.h"

namespace {

struct ThinkPins : ActorsFixture {
  std::vector<std::unique_ptr<M_NPC>> npcRecords;
  std::vector<std::unique_ptr<M_MONSTER>> monsterRecords;

  MapNpc* PlaceNpc(int32_t x, int32_t y, uint8_t behaviour) {
    npcRecords.push_back(std::make_unique<M_NPC>());
    npcRecords.back()->Behavior = behaviour;
    npcRecords.back()->CharPremade = 1;
    MapNpc* n = Place<MapNpc>(x, y, npcRecords.back().get());
    n->homeX = x;
    n->homeY = y;
    n->active = 1;
    level.npcs.push_back(n);
    return n;
  }
  MapMonster* PlaceMonster(int32_t x, int32_t y, uint8_t behaviour) {
    monsterRecords.push_back(std::make_unique<M_MONSTER>());
    monsterRecords.back()->Behavior = behaviour;
    monsterRecords.back()->CharPremade = 1;
    monsterRecords.back()->nHth = 20;
    monsterRecords.back()->nLev = 1;
    MapMonster* m = Place<MapMonster>(x, y, monsterRecords.back().get());
    m->homeX = x;
    m->homeY = y;
    m->active = 1;
    level.monsters.push_back(m);
    return m;
  }
  static void Think(MapActor* a, int times) {
    for (int i = 0; i < times; ++i) a->Think();
  }
};

// A follower far from the hero heads for the point 20 pixels beside the hero: below it
// when the follower is farther off sideways than up or down, else right of it.
TEST_F(ThinkPins, AFarFollowerHeadsBesideTheHeroOnTheShorterAxis) {
  const struct {
    const char* what;
    int32_t x, y;
    int32_t wantX, wantY;  // the coordinate of the minor axis it settles on (-1: not checked)
  } cases[] = {
      {"off to the right: 20 below the hero", 460, 310, -1, 320},
      {"off below: 20 right of the hero", 310, 460, 320, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PlaceHero(300, 300);
    MapNpc* n = PlaceNpc(c.x, c.y, 4);
    Think(n, 60);
    EXPECT_GT(ActorDistance(n, Hero()), 100);  // still far: the point was its goal throughout
    if (c.wantX >= 0) {
      EXPECT_EQ(n->x, c.wantX);
    }
    if (c.wantY >= 0) {
      EXPECT_EQ(n->y, c.wantY);
    }
    EXPECT_EQ(n->following, 1);
    MapActor_Detach(n);
    level.npcs.clear();
  }
}

// Between 56 and 80 pixels a follower keeps coming only when it was already following;
// coming in from beyond 80 sets the flag, so it comes on until 55 and then stops.
TEST_F(ThinkPins, TheFollowingFlagDecidesTheMiddleDistance) {
  const struct {
    const char* what;
    int32_t x;
    uint8_t following;
    bool comes;
  } cases[] = {
      {"70 away, not following", 370, 0, false},
      {"70 away, following", 370, 1, true},
      {"90 away", 390, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PlaceHero(300, 300);
    MapNpc* n = PlaceNpc(c.x, 300, 4);
    n->direction = 0;
    n->following = c.following;
    Think(n, 80);
    if (c.comes) {
      EXPECT_LE(ActorDistance(n, Hero()), 55);
      EXPECT_GE(ActorDistance(n, Hero()), 40);
      EXPECT_EQ(n->following, 0);
    } else {
      EXPECT_EQ(n->x, c.x);
      EXPECT_EQ(n->following, 0);
    }
    MapActor_Detach(n);
    level.npcs.clear();
  }
}

// The follower runs when the hero runs: two steps a call instead of one.
TEST_F(ThinkPins, AFollowerRunsWhenTheHeroRuns) {
  int32_t walked[2] = {0, 0};
  for (uint8_t heroRuns : {0, 1}) {
    MapHero* h = PlaceHero(100, 300);
    h->run = heroRuns;
    MapNpc* n = PlaceNpc(400, 300, 4);
    n->direction = 0;  // already facing the hero
    Think(n, 20);
    walked[heroRuns] = 400 - n->x;
    EXPECT_EQ(n->run, heroRuns);
    MapActor_Detach(n);
    level.npcs.clear();
  }
  EXPECT_GT(walked[0], 0);
  EXPECT_GT(walked[1], walked[0] * 3 / 2);  // two tries a call, both paid from the same speed
}

// A standing character looks around: every hundredth tick (from the first) it draws an
// offset of -15..15 and on odd ticks turns toward (x + offset, y + 3).
TEST_F(ThinkPins, StandingCharactersLookAroundByTheirDraws) {
  for (uint8_t behaviour : {0, 10}) {
    SCOPED_TRACE(int(behaviour));
    const uint32_t seed = 10;
    plat::Srand(seed);
    plat::CrtRandom r;
    r.Seed(seed);
    MapNpc* n = PlaceNpc(300, 300, behaviour);  // the hero stands far off at (0, 0)
    std::vector<int32_t> facings;
    for (int round = 0; round < 3; ++round) {
      const int32_t offset = r.Next() % 31 - 15;
      const int32_t want = DirectionFromVector(offset, 3);
      Think(n, 100);
      EXPECT_EQ(n->lookOffset, offset) << round;
      EXPECT_EQ(n->direction, want) << round;
      facings.push_back(want);
    }
    EXPECT_EQ(n->x, 300);
    EXPECT_EQ(n->y, 300);
    // The seed gives three different looks, none of them the first facing.
    EXPECT_NE(facings[0], 30);
    EXPECT_NE(facings[0], facings[1]);
    EXPECT_NE(facings[1], facings[2]);
    MapActor_Detach(n);
    level.npcs.clear();
  }
}

// Standing monsters (aggressive) chase a hero closer than 100 pixels; standing
// characters that are not aggressive never leave their place.
TEST_F(ThinkPins, AggressiveStandersChaseAHeroWithinAHundred) {
  const struct {
    const char* what;
    bool monster;
    uint8_t behaviour;
    int32_t distance;
    bool chases;
  } cases[] = {
      {"monster, stand, 90", true, 0, 90, true},
      {"monster, stand, 100", true, 0, 100, false},
      {"monster, stand 10, 90", true, 10, 90, true},
      {"monster, stand 10, 120", true, 10, 120, false},
      {"character, stand, 90", false, 0, 90, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PlaceHero(300, 300);
    MapActor* a = c.monster ? static_cast<MapActor*>(PlaceMonster(300 + c.distance, 300, c.behaviour))
                            : PlaceNpc(300 + c.distance, 300, c.behaviour);
    a->direction = 0;
    Think(a, 40);
    if (c.chases) {
      EXPECT_LT(a->x, 300 + c.distance - 20);
      EXPECT_EQ(a->y, 300);
    } else {
      EXPECT_EQ(a->x, 300 + c.distance);
    }
    MapActor_Detach(a);
    level.npcs.clear();
    level.monsters.clear();
  }
}

// A wanderer guarding its home (aggression 2) runs at a hero within 70 pixels; one that
// chases (aggression 1) walks.
TEST_F(ThinkPins, AGuardingWandererRunsAtTheHero) {
  int32_t walked[3] = {0, 0, 0};
  for (uint32_t aggression : {1u, 2u}) {
    PlaceHero(300, 300);
    MapNpc* n = PlaceNpc(365, 300, 1);
    n->aggression = aggression;
    n->direction = 0;
    Think(n, 10);
    walked[aggression] = 365 - n->x;
    EXPECT_EQ(n->y, 300);
    MapActor_Detach(n);
    level.npcs.clear();
  }
  // Walking: four pixels in five calls (the first five calls all step). Running: two
  // tries a call, each paying 10 from the same speed, so five pixels in three calls.
  EXPECT_EQ(walked[1], 9);
  EXPECT_EQ(walked[2], 15);
}

// Near (within 45 pixels for a step or more) only makes a peaceful stander face the hero;
// an aggressive one keeps walking at him.
TEST_F(ThinkPins, AnAggressiveStanderNearTheHeroStillChases) {
  for (uint8_t behaviour : {uint8_t{0}, uint8_t{10}}) {
    SCOPED_TRACE(static_cast<int>(behaviour));
    PlaceHero(300, 300);
    MapMonster* m = PlaceMonster(300, 340, behaviour);
    m->direction = 0;
    for (int i = 0; i < 20; ++i) m->Think();
    EXPECT_GT(m->heroNear, 1);  // the hero has been near all along
    EXPECT_LT(m->y, 340);       // and the monster walked up to him
    EXPECT_EQ(m->x, 300);
    MapActor_Detach(m);
    level.monsters.clear();
  }
}

// A guarding wanderer (aggression 2) runs at the hero only inside 70 pixels; the run flag
// shows the chase of the call just made.
TEST_F(ThinkPins, AGuardRunsOnlyAtAHeroInsideSeventy) {
  const struct {
    int32_t x;
    uint8_t runs;
  } cases[] = {{369, 1}, {370, 0}, {375, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    PlaceHero(300, 300);
    MapNpc* n = PlaceNpc(c.x, 300, 1);
    n->aggression = 2;
    n->direction = 0;
    n->Think();
    EXPECT_EQ(n->run, c.runs);
    MapActor_Detach(n);
    level.npcs.clear();
  }
}

}  // namespace
