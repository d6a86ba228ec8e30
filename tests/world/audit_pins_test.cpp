// Think behaviours deliberate faults slipped past: an aggressive stander chases a hero who
// has come close enough to count as near, instead of only turning to face him; a guard
// runs at a hero closer than 70 pixels and at none farther.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "world/actors_fixture.h"

namespace {

struct AuditThinkPins : ActorsFixture {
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
};

// Near (within 45 pixels for a step or more) only makes a peaceful stander face the hero;
// an aggressive one keeps walking at him.
TEST_F(AuditThinkPins, AnAggressiveStanderNearTheHeroStillChases) {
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
TEST_F(AuditThinkPins, AGuardRunsOnlyAtAHeroInsideSeventy) {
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
