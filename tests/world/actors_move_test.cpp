#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "world/actors_fixture.h"

namespace {

TEST(ActorDirections, FromVector) {
  const struct {
    int32_t dx, dy, want;
  } cases[] = {
      {5, -2, 15},  {6, -2, 20},  {1, 0, 20},   {2, 5, 30},   {0, 0, -1},   {-1, 0, 0},
      {0, -3, 10},  {0, 7, 30},   {-4, -4, 5},  {4, -4, 15},  {4, 4, 25},   {-4, 4, 35},
      {-9, 4, 35},  {-9, 3, 0},   {3, 7, 30},   {3, 6, 25},   {-100, 1, 0}, {1, -100, 10},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DirectionFromVector(c.dx, c.dy), c.want) << c.dx << ", " << c.dy;
}

TEST(ActorDirections, WalkFrameTable) {
  const struct {
    int32_t direction, phase, picture;
  } cases[] = {
      {0, 0, 7},    {0, 80, 6},   {0, 160, 7},  {0, 240, 8},  {0, 320, 7},  {1, 79, 7},
      {10, 0, 13},  {20, 0, 19},  {28, 0, 1},   {30, 0, 1},   {30, 80, 0},  {30, 240, 2},
      {39, 0, 7},   {25, 80, 21}, {36, 240, 5}, {14, 0, 16},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WalkFramePicture(c.direction, c.phase), c.picture) << c.direction << "/" << c.phase;
}

struct ActorMove : ActorsFixture {};

TEST_F(ActorMove, TurningTakesTheShorterWayAndBreaksTiesAwayFromZero) {
  MapActor* a = PlaceActor(200, 200);
  auto turns = [&](int32_t from, int32_t to, int steps) {
    a->direction = from;
    std::vector<int32_t> seen;
    for (int i = 0; i < steps; ++i) {
      EXPECT_EQ(MapActor_TurnToward(a, to), 0);
      seen.push_back(a->direction);
    }
    return seen;
  };
  EXPECT_EQ(turns(5, 25, 3), (std::vector<int32_t>{4, 3, 2}));
  EXPECT_EQ(turns(20, 0, 3), (std::vector<int32_t>{21, 22, 23}));
  EXPECT_EQ(turns(1, 38, 3), (std::vector<int32_t>{0, 39, 38}));
  EXPECT_EQ(turns(38, 2, 2), (std::vector<int32_t>{39, 0}));
  a->walkPhase = 90;
  a->direction = 12;
  EXPECT_EQ(MapActor_TurnToward(a, 12), 1);
  EXPECT_EQ(a->walkPhase, 90);  // already facing: nothing reset
  EXPECT_EQ(MapActor_TurnToward(a, 13), 0);
  EXPECT_EQ(a->walkPhase, 0);
  EXPECT_EQ(a->direction, 13);
}

TEST_F(ActorMove, TheSpriteShowsTheWalkPictureOfTheSheet) {
  MapActor* a = PlaceActor(200, 200);
  EXPECT_EQ(a->sprite->z, 200 + 1003);
  EXPECT_NE(a->sprite->flags & SPRITE_OBSTACLE, 0u);
  EXPECT_EQ(a->sprite->frame, 1);  // facing down, standing
  a->direction = 10;
  a->walkPhase = 240;
  MapActor_ShowWalkPicture(a, false);
  EXPECT_EQ(a->sprite->frame, 14);
  // The picture itself: picture 14 of the first premade sheet.
  EXPECT_EQ(SheetPixel(a->sprite, 5, 14 * 32 + 5), SheetColour(1, 14));

  // A standing character shows the sheet direction (the table value / 3).
  auto* npc_record = new M_NPC();
  npc_record->Behavior = 0;
  npc_record->CharPremade = 2;
  std::unique_ptr<M_NPC> keep(npc_record);
  MapNpc* n = Place<MapNpc>(300, 200, npc_record);
  EXPECT_EQ(n->fullSheet, 0);
  EXPECT_EQ(Sprite_FrameCount(n->sprite), 8);
  n->direction = 10;
  n->walkPhase = 240;
  MapActor_ShowWalkPicture(n, false);
  EXPECT_EQ(n->sprite->frame, 14 / 3);
}

TEST_F(ActorMove, SlidesTowardTheNearerFreeLane) {
  MapActor* a = PlaceActor(200, 200);
  const int32_t rx = 216, ry = 216;
  // Blocked to the right on rows ry .. ry + 2: free 3 pixels below and 1 pixel above.
  AddObstacle(rx + 9, ry, 4, 3);
  a->direction = 20;
  EXPECT_EQ(MapActor_StepAxis(a, 1, 0), 1);
  EXPECT_EQ(a->x, 200);
  EXPECT_EQ(a->y, 199);

  // Only a lane below: the actor slides down.
  MapActor* b = PlaceActor(400, 200);
  AddObstacle(416 + 9, 200 - 30, 4, 30 + 16 + 3);
  EXPECT_EQ(MapActor_StepAxis(b, 1, 0), 1);
  EXPECT_EQ(b->x, 400);
  EXPECT_EQ(b->y, 201);

  // A wall without a lane within 19 pixels: it stays.
  MapActor* c = PlaceActor(200, 400);
  AddObstacle(216 + 9, 416 - 40, 4, 80);
  EXPECT_EQ(MapActor_StepAxis(c, 1, 0), 0);
  EXPECT_EQ(c->x, 200);
  EXPECT_EQ(c->y, 400);

  // Free: one pixel forward.
  EXPECT_EQ(MapActor_StepAxis(c, 0, 1), 0);
  EXPECT_EQ(c->y, 401);
  EXPECT_EQ(MapActor_StepAxis(c, -1, 0), 0);
  EXPECT_EQ(c->x, 199);
}

TEST_F(ActorMove, ALaneBehindAnObstacleOnTheSideIsNotTaken) {
  // The side point itself is blocked at offset 1 below: the search below stops there,
  // and above there is no lane either, so the actor stays.
  MapActor* a = PlaceActor(200, 200);
  AddObstacle(216 + 9, 216 - 40, 4, 80);      // the wall ahead
  AddObstacle(216 - 8, 216 + 1, 1, 1);        // a post just below, at the left test point
  EXPECT_EQ(MapActor_StepAxis(a, 1, 0), 0);
  EXPECT_EQ(a->y, 200);
}

TEST_F(ActorMove, MoveTowardsReportsWhatHappened) {
  MapActor* a = PlaceActor(200, 200);
  a->direction = 20;
  EXPECT_EQ(MapActor_MoveTowards(a, 200, 200, 1), 0);  // at the target
  a->speed = 0;
  EXPECT_EQ(MapActor_MoveTowards(a, 200, 100, 1), 1);  // still turning
  EXPECT_EQ(a->direction, 19);
  a->direction = 10;
  a->speed = 0;
  EXPECT_EQ(MapActor_MoveTowards(a, 200, 100, 0), 2);  // turned only
  EXPECT_EQ(a->y, 200);
  a->speed = 0;
  EXPECT_EQ(MapActor_MoveTowards(a, 200, 100, 1), 3);  // moved
  EXPECT_EQ(a->y, 199);
  a->speed = -10;
  EXPECT_EQ(MapActor_MoveTowards(a, 200, 100, 1), 3);  // waiting for speed
  EXPECT_EQ(a->y, 199);
  AddObstacle(170, 200, 80, 15);
  a->speed = 0;
  EXPECT_EQ(MapActor_MoveTowards(a, 200, 100, 1), 2);  // blocked
  EXPECT_EQ(a->y, 199);
  EXPECT_EQ(a->walkPhase, 0);
}

TEST_F(ActorMove, HeroGainsAPixelPerCallCharactersFourInFive) {
  MapHero* h = PlaceHero(100, 300);
  h->direction = 20;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(MapActor_MoveTowards(h, 500, 300, 1), 3);
  EXPECT_EQ(h->x, 120);
  EXPECT_EQ(h->walkPhase, 200);

  MapActor* a = PlaceActor(100, 400);
  a->direction = 20;
  MapActor_MoveTowards(a, 500, 400, 1);
  const int32_t start = a->x;
  for (int i = 0; i < 50; ++i) MapActor_MoveTowards(a, 500, 400, 1);
  EXPECT_EQ(a->x - start, 40);
}

TEST_F(ActorMove, ADiagonalPixelCostsFourteen) {
  MapHero* h = PlaceHero(100, 100);
  h->direction = 25;
  EXPECT_EQ(MapActor_MoveTowards(h, 200, 200, 1), 3);
  EXPECT_EQ(h->x, 101);
  EXPECT_EQ(h->y, 101);
  EXPECT_EQ(h->walkPhase, 14);
  EXPECT_EQ(h->speed, -4);
  // The debt is paid back: the next call adds 10 and is still short.
  EXPECT_EQ(MapActor_MoveTowards(h, 200, 200, 1), 3);
  EXPECT_EQ(h->speed, -8);
}

TEST_F(ActorMove, RunningTakesTwoStepsButCountsOnlyTheLast) {
  MapHero* h = PlaceHero(100, 300);
  h->direction = 20;
  h->run = 1;
  std::vector<int32_t> gained;
  for (int i = 0; i < 6; ++i) {
    const int32_t before = h->x;
    MapActor_MoveTowards(h, 500, 300, 1);
    gained.push_back(h->x - before);
  }
  // (5 - 1) * 2 = 8 per round and 10 per pixel; a call that runs out of speed in its
  // second round keeps its first pixel unpaid.
  EXPECT_EQ(gained, (std::vector<int32_t>{2, 2, 1, 2, 2, 0}));
}

TEST_F(ActorMove, AnActorOffTheMapOrWithoutALevelDoesNotMove) {
  MapActor loose(world.get(), 1, 0, 0, 0, 1);
  loose.x = 200;
  loose.y = 200;
  loose.direction = 20;
  EXPECT_EQ(MapActor_StepAxis(&loose, 1, 0), 0);
  EXPECT_EQ(loose.x, 200);
  EXPECT_EQ(MapActor_MoveTowards(&loose, 300, 200, 1), 2);
  EXPECT_EQ(loose.x, 200);
  EXPECT_FALSE(MapActor_AttachAt(&loose, &objects, 200, 200, nullptr));
  EXPECT_EQ(loose.sprite, nullptr);

  // A placement on a level the world does not know leaves it without one.
  MapActor_SetPlacement(&loose, 0xBAD, 64, 96, 15);
  EXPECT_EQ(loose.level, nullptr);
  EXPECT_EQ(loose.x, 64);
  EXPECT_EQ(loose.direction, 15);
  EXPECT_FALSE(MapActor_Attach(&loose, &objects, loose.level));

  // No block grid: everything is blocked.
  MapActor* a = PlaceActor(200, 300);
  Collision_SetContext(nullptr, collision.get());
  EXPECT_EQ(MapActor_StepAxis(a, 1, 0), 0);
  EXPECT_EQ(a->x, 200);
}

TEST_F(ActorMove, OtherCharactersAndTheHeroBlock) {
  // Reference points closer than 18 (summed over both axes) block; 18 is free.
  PlaceHero(300, 300);
  MapActor* a = PlaceActor(281, 300);
  EXPECT_EQ(MapActor_StepAxis(a, 1, 0), 0);
  EXPECT_EQ(a->x, 282);
  // Ahead is blocked now; one pixel below, 16 + 1 + 1 = 18 is free again: it slides.
  EXPECT_EQ(MapActor_StepAxis(a, 1, 0), 1);
  EXPECT_EQ(a->x, 282);
  EXPECT_EQ(a->y, 301);

  // A character of the level blocks the same way; the actor never blocks itself.
  MapActor* other = PlaceActor(400, 500);
  level.npcs.push_back(other);
  level.npcs.push_back(a);
  MapActor* b = PlaceActor(381, 500);
  EXPECT_EQ(MapActor_StepAxis(b, 1, 0), 0);
  EXPECT_EQ(b->x, 382);
  EXPECT_EQ(MapActor_StepAxis(b, 1, 0), 1);
  EXPECT_EQ(MapActor_StepAxis(other, 1, 0), 0);
  EXPECT_EQ(other->x, 401);
}

TEST_F(ActorMove, AttachDetachAndTheQuestMark) {
  mfs.Add(u"gfx/mark.bmp", BmpFile(8, 20, 24, [](int32_t, int32_t) { return 0x00FF00u; }));
  mfs.Add(u"gfx/questmark.spr",
          "bmp = \"mark.bmp\"\nStripes = 10\nAnimation = \"Move\", 0, \"\", \"AB\", \"\"\n");
  MapActor* a = PlaceActor(200, 200);
  a->questMarkOn = 1;
  MapActor_UpdateQuestMark(a);
  ASSERT_NE(a->questMark, nullptr);
  EXPECT_EQ(a->questMark->x, 200 + 4);
  EXPECT_EQ(a->questMark->y, 200 - 10 + 2);
  EXPECT_EQ(a->questMark->z, 200 + 1004);
  std::vector<int32_t> frames;
  for (int i = 0; i < 4; ++i) {
    MapActor_UpdateQuestMark(a);
    frames.push_back(a->questMark->frame);
  }
  EXPECT_NE(std::find(frames.begin(), frames.end(), 1), frames.end());  // it moves on
  EXPECT_EQ(objects.sprites.count(), 2);

  // Attaching again elsewhere moves everything; detaching takes it all off the layer.
  EXPECT_TRUE(MapActor_AttachAt(a, &objects, 260, 180, &level));
  EXPECT_EQ(objects.sprites.count(), 2);
  EXPECT_EQ(a->sprite->x, 260);
  EXPECT_EQ(a->questMark->y, 180 - 10 + 2);
  MapActor_Detach(a);
  EXPECT_EQ(a->sprite, nullptr);
  EXPECT_EQ(a->questMark, nullptr);
  EXPECT_EQ(a->walkSheet, nullptr);
  EXPECT_EQ(objects.sprites.count(), 0);
}

}  // namespace
