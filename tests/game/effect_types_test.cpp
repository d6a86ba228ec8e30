// Particle systems, paths and the scene effect types, run through the action player.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/fixed.h"
#include "effect_fixture.h"

namespace {

// Fixture with two fighters built from the same 16x12 sprite file: the hero at x 60 and the
// monster at x 220, both at y 100 and z 10. The tests compare against these coordinates to prove
// that shakes and moves put the fighters back.
struct EffectTypesTest : ActionFixture {
  Sprite* hero = nullptr;
  Sprite* monster = nullptr;
  void SetUp() override {
    ActionFixture::SetUp();
    AddSolidSpriteFile("fx\\hero", 16, 12, 2);
    AddSolidSpriteFile("fx\\spark", 2, 2);
    // The gfx and combat files are registered under the names the effect types load. Tests tell
    // effect sprites apart by these sizes: the dragonfly carrier is the only sprite 6 wide, and
    // gfx\\rainbow is the only one 10 wide.
    AddSolidSpriteFile("combat\\fej", 6, 6);
    AddSolidSpriteFile("gfx\\light1", 4, 30);
    AddSolidSpriteFile("gfx\\light2", 4, 30);
    AddSolidSpriteFile("gfx\\light", 8, 8);
    AddSolidSpriteFile("gfx\\flair1", 4, 4);
    AddSolidSpriteFile("gfx\\flair2", 4, 4);
    AddSolidSpriteFile("gfx\\flair3", 4, 4);
    AddSolidSpriteFile("gfx\\rainbow", 10, 10);
    hero = AddSprite("fx\\hero", 60, 100, 10);
    monster = AddSprite("fx\\hero", 220, 100, 10);
  }
  // An action "a" with one effect line on sprite 2 (the monster).
  int32_t StartOne(const std::string& effectBody, int32_t duration, int32_t usePos = 0, int32_t x = -1,
                   int32_t y = -1) {
    AddEffect("fx", effectBody);
    // The action line is built as text: ON_SPRITE2, 0, the duration, the effect name, PLAY_ALWAYS
    // and usePos, ended by CR LF as in the data files.
    AddAction("a", "Effect = ON_SPRITE2, 0, " + std::to_string(duration) + ", \"fx\", PLAY_ALWAYS, " +
                       std::to_string(usePos) + "\r\n");
    // The hero is passed first and the monster second, so ON_SPRITE2 places the effect on the
    // monster. x and y stay -1 unless a test gives its own point, which the collect test does
    // together with usePos 1.
    return Start("a", hero, monster, PLAY_SMALLDAMAGE, x, y);
  }
};

TEST_F(EffectTypesTest, ParticleSystemWithSpeedTwoMovesEveryThirdStep) {
  StartOne("Type = PARTICLESYS\r\nSprite = \"fx\\\\spark.spr\"\r\nS = 640\r\nP1 = 10\r\nP2 = 20\r\nP3 = 1\r\n"
           "TTL = 100\r\nSpawnCount = 1\r\nSpeed = 2\r\nFrom1point = 1\r\nPlace = 0, 0\r\n",
           1000);
  // With Speed 2 the first particle's TTL drops by one only every third update, so ten updates
  // give three 100s, three 99s, three 98s and one 97. SpawnCount 1 adds one particle per update,
  // hence ten particles and ten effect-layer sprites.
  std::vector<int32_t> ttlOfFirst;
  for (int i = 0; i < 10; ++i) {
    Update();
    ttlOfFirst.push_back(Entry().particles->particles.front().ttl);
  }
  EXPECT_EQ(ttlOfFirst, (std::vector<int32_t>{100, 100, 100, 99, 99, 99, 98, 98, 98, 97}));
  EXPECT_EQ(Entry().particles->particles.size(), 10u);
  EXPECT_EQ(EffectLayerCount(), 10);
}

TEST_F(EffectTypesTest, FreeVelocitiesLieInTheirRange) {
  StartOne("Type = PARTICLESYS\r\nSprite = \"fx\\\\spark.spr\"\r\nS = 640\r\nP1 = 10\r\nP2 = 20\r\nP3 = 1\r\n"
           "TTL = 5\r\nSpawnCount = 1000\r\nNoSquare = 0\r\nPlace = 0, 0\r\n",
           1);
  Update();
  const auto& parts = Entry().particles->particles;
  ASSERT_EQ(parts.size(), 1000u);
  // lo and hi start at 0 and collect the extremes over both axes. With 1000 particles both ends of
  // -32 to 31 are expected to be hit, so the range includes -32 and stops at 31.
  int32_t lo = 0, hi = 0;
  for (const Particle& p : parts) {
    EXPECT_GE(p.vx, -32);
    EXPECT_LE(p.vx, 31);
    EXPECT_GE(p.vy, -32);
    EXPECT_LE(p.vy, 31);
    lo = std::min({lo, p.vx, p.vy});
    hi = std::max({hi, p.vx, p.vy});
  }
  EXPECT_EQ(lo, -32);
  EXPECT_EQ(hi, 31);
}

TEST_F(EffectTypesTest, FreeParticleDampsItsSpeed) {
  ParticleParams params;
  params.TTL = 50;
  auto ps = ParticleSystem_Create(u"fx\\spark.spr", params);
  Particle p;
  // The particle is given its own sprite in the fixture's layer L, so the update has a sprite
  // whose x it can set.
  p.sprite = SpriteLayer_AddCopy(L, ps->templ.get(), 0, 0, 1000, 0, 0, 0);
  p.vx = 65536;
  p.ttl = 50;
  ps->particles.push_back(p);
  // Each row is the position and speed after one update, in 16.16 fixed point. The position first
  // grows by the speed it had (65536 + 62259 = 127795), then the speed shrinks to near 0.95 of
  // itself. The sprite's x is the whole part of the position: 1, 1, 2, 3.
  const int32_t want[][2] = {{65536, 62259}, {127795, 59145}, {186940, 56187}, {243127, 53377}};
  for (const auto& w : want) {
    ParticleSystem_Update(ps.get(), L);
    EXPECT_EQ(ps->particles[0].x, w[0]);
    EXPECT_EQ(ps->particles[0].vx, w[1]);
    EXPECT_EQ(ps->particles[0].sprite->x, w[0] / 65536);
  }
  ParticleSystem_RemoveSprites(ps.get(), L);
  // Removing the system's sprites leaves only the two fighters in L.
  EXPECT_EQ(L->sprites.count(), 2);
}

TEST_F(EffectTypesTest, ParticlesFadeAndTheEntryEndsWhenNoneIsLeft) {
  // ChgAlpha -2: living particles fade out and go; expired ones fade out too.
  const int32_t id = StartOne("Type = PARTICLESYS\r\nSprite = \"fx\\\\spark.spr\"\r\nS = 640\r\nP1 = 10\r\n"
                              "P2 = 20\r\nP3 = 1\r\nTTL = 4\r\nSpawnCount = 2\r\nChgAlpha = -2\r\nAlphaSpeed = 0\r\n",
                              6);
  // Particles still fade after spawning stops, so the entry outlives its duration of 6. It must
  // still end well before the 500-update limit, and every effect-layer sprite must be gone with
  // it.
  const int32_t n = RunUntilGone(id, 500);
  EXPECT_GT(n, 6);
  EXPECT_LT(n, 60);
  EXPECT_EQ(EffectLayerCount(), 0);
}

TEST_F(EffectTypesTest, CollectModeMovesTowardTheOrigin) {
  StartOne("Type = PARTICLESYS\r\nSprite = \"fx\\\\spark.spr\"\r\nCollect = 1\r\nCollectdistX = 40\r\n"
           "CollectdistY = 40\r\nCollectspeed = 3\r\nTTL = 100\r\nSpawnCount = 1\r\n",
           1, 1, 150, 80);
  Update();
  // With usePos 1 the given point (150, 80) is the origin, and the first particle records it as
  // its x and y. Its sprite's city-block distance to that point must never grow, and must reach 0
  // within 40 updates.
  const Particle first = Entry().particles->particles[0];
  EXPECT_EQ(first.x, 150);
  EXPECT_EQ(first.y, 80);
  int32_t lastDist = std::abs(first.sprite->x - 150) + std::abs(first.sprite->y - 80);
  for (int i = 0; i < 40; ++i) {
    Update();
    const Sprite* s = Entry().particles->particles[0].sprite;
    const int32_t d = std::abs(s->x - 150) + std::abs(s->y - 80);
    EXPECT_LE(d, lastDist);
    lastDist = d;
  }
  EXPECT_EQ(lastDist, 0);
}

TEST_F(EffectTypesTest, ZeroDivisorsInParticleKeysDoNotStopTheFight) {
  // S, P1 and P2 are set to 0 here, and so are both collect distances in the second entry. Each
  // entry must still run and end within 100 updates, so zero values must not halt the fight.
  const int32_t id = StartOne("Type = PARTICLESYS\r\nSprite = \"fx\\\\spark.spr\"\r\nS = 0\r\nP1 = 0\r\nP2 = 0\r\n"
                              "TTL = 1\r\nSpawnCount = 3\r\n",
                              4);
  EXPECT_GT(RunUntilGone(id, 100), 0);
  const int32_t id2 = StartOne("Type = PARTICLESYS\r\nSprite = \"fx\\\\spark.spr\"\r\nCollect = 1\r\n"
                               "CollectdistX = 0\r\nCollectdistY = 0\r\nTTL = 1\r\nSpawnCount = 3\r\n",
                               4);
  EXPECT_GT(RunUntilGone(id2, 100), 0);
}

TEST_F(EffectTypesTest, EarthshakeDecaysAfterTheStopAndPutsSpritesBack) {
  const int32_t id = StartOne("Type = EARTHSHAKE\r\nShakeSize = 3\r\n", 3);
  for (int i = 0; i < 3; ++i) {
    Update();
    EXPECT_LE(std::abs(hero->x - 60), 3);
    EXPECT_LE(std::abs(monster->y - 100), 3);
  }
  // After the duration the amplitude falls by one per update, 2 then 1, and each offset lies in
  // [-amp, amp). One offset is applied to every saved sprite, and z is never changed.
  for (int amp : {2, 1}) {
    Update();
    const int32_t ox = hero->x - 60, oy = hero->y - 100;
    EXPECT_GE(ox, -amp);
    EXPECT_LT(ox, amp);
    EXPECT_GE(oy, -amp);
    EXPECT_LT(oy, amp);
    EXPECT_EQ(monster->x - 220, ox);  // one offset for every sprite
    EXPECT_EQ(monster->y - 100, oy);
    EXPECT_EQ(hero->z, 10);
  }
  // When the amplitude reaches 0, the sprites are back at their saved places and the action has
  // been removed in that same update.
  Update();
  EXPECT_EQ(hero->x, 60);
  EXPECT_EQ(hero->y, 100);
  EXPECT_EQ(monster->x, 220);
  EXPECT_EQ(ActionPlayer_FindActionIndex(player.get(), id), -1);
}

TEST_F(EffectTypesTest, EarthshakeMovesOnlyTheSpritesItSavedThatAreStillThere) {
  Sprite* extra = AddSprite("fx\\spark", 5, 5, 1);
  StartOne("Type = EARTHSHAKE\r\nShakeSize = 0\r\n", 2);  // clamped to 1
  Update();
  Sprite* late = AddSprite("fx\\spark", 7, 7, 1);  // comes while the shake runs
  SpriteLayer_Remove(L, extra);                      // goes while it runs
  // The late sprite was not saved, so it keeps (7, 7). The removed one is not touched after it
  // left the layer. After four updates in all, the hero is back at x 60 and no action is left.
  for (int i = 0; i < 3; ++i) Update();
  EXPECT_EQ(late->x, 7);
  EXPECT_EQ(late->y, 7);
  EXPECT_EQ(hero->x, 60);
  EXPECT_TRUE(player->actions.empty());
}

TEST_F(EffectTypesTest, LightningShowsSixBoltsForRepeatTwo) {
  const int32_t before = L->sprites.count();
  const int32_t id = StartOne("Type = LIGHTNING\r\nrepeat = 2\r\nposx = 100\r\nposy = 5\r\nMAXDX = 30\r\n", 0);
  // A bolt is counted each time one of the two z-100 sprites turns to alpha 32 from any other
  // value. With repeat 2 the test expects six such flashes over the whole run.
  int32_t bolts = 0;
  uint8_t was1 = 0, was2 = 0;
  // The loop ends when the action is gone, when the list empties, or after 200 updates.
  for (int n = 0; n < 200 && ActionPlayer_FindActionIndex(player.get(), id) >= 0; ++n) {
    Update();
    if (player->actions.empty()) break;
    auto* fx = Entry().impl.get();
    ASSERT_NE(fx, nullptr);
    // The bolts are the two sprites at z 100 added after the fighters.
    Sprite* b1 = nullptr;
    Sprite* b2 = nullptr;
    for (int32_t i = 0; i < L->sprites.count(); ++i)
      if (L->sprites[i]->z == 100) (b1 ? b2 : b1) = L->sprites[i];
    ASSERT_TRUE(b1 && b2);
    if (b1->alpha == 32 && was1 != 32) ++bolts;
    if (b2->alpha == 32 && was2 != 32) ++bolts;
    was1 = b1->alpha;
    was2 = b2->alpha;
    // Every bolt stays within MAXDX of posx horizontally, from 100 to 129, at posy 5.
    for (Sprite* b : {b1, b2}) {
      EXPECT_GE(b->x, 100);
      EXPECT_LT(b->x, 130);
      EXPECT_EQ(b->y, 5);
    }
  }
  EXPECT_EQ(bolts, 6);
  EXPECT_EQ(ActionPlayer_FindActionIndex(player.get(), id), -1);
  EXPECT_EQ(L->sprites.count(), before);  // flash and bolts are gone
}

TEST_F(EffectTypesTest, MoveWithoutStepsEndsAtOnceWithoutMoving) {
  const int32_t id = StartOne("Type = MOVE\r\nNsteps = 0\r\nPlace = 0, 0\r\nPlace = 50, 0\r\nPlace = 90, 20\r\n", 100);
  // With Nsteps 0 the first update leaves the monster at (220, 100).
  Update();
  EXPECT_EQ(monster->x, 220);
  EXPECT_EQ(monster->y, 100);
  EXPECT_EQ(ActionPlayer_FindActionIndex(player.get(), id), 0);  // gone on the next update
  Update();
  EXPECT_EQ(ActionPlayer_FindActionIndex(player.get(), id), -1);
}

TEST_F(EffectTypesTest, MoveFollowsThePathAndStaysAtItsEnd) {
  monster->flags |= GRAB_BOTTOM;  // anchor y = 100 - 12; the move adds the height back
  const int32_t id = StartOne("Type = MOVE\r\nNsteps = 4\r\nPlace = 0, 0\r\nPlace = 20, 0\r\nPlace = 40, 0\r\n", 100);
  std::vector<int32_t> xs;
  // The first of four steps puts the monster on the path's first point, 220 + 0, and each later
  // step only goes right. The fifth update ends the move and leaves the monster on the last x.
  for (int i = 0; i < 4; ++i) {
    Update();
    xs.push_back(monster->x);
    EXPECT_EQ(monster->y, 100);
  }
  EXPECT_EQ(xs.front(), 220);
  for (size_t i = 1; i < xs.size(); ++i) EXPECT_GT(xs[i], xs[i - 1]);
  Update();  // s = N: the path is over
  EXPECT_EQ(ActionPlayer_FindActionIndex(player.get(), id), -1);
  EXPECT_EQ(monster->x, xs.back());
}

TEST_F(EffectTypesTest, SnakeWithoutLifeFadesOutInThirtyTwoStepsWithoutMoving) {
  AddSolidSpriteFile("fx\\seg", 4, 4);
  const int32_t before = L->sprites.count();
  const int32_t id = StartOne("Type = SNAKE\r\nSprite = \"fx\\\\seg.spr\"\r\nCount = 5\r\nTTL = 0\r\nAlphaChg = 1\r\n"
                              "Animate = 0\r\n",
                              0);
  // With TTL 0 and AlphaChg 1, the five segments exist for 31 updates and never leave (0, -20).
  // After the 31st update their alpha is 1, and the 32nd update removes them along with the entry.
  for (int n = 1; n <= 31; ++n) {
    Update();
    EXPECT_EQ(L->sprites.count(), before + 5) << n;
  }
  for (int32_t i = 0; i < L->sprites.count(); ++i) {
    const Sprite* s = L->sprites[i];
    if (s == hero || s == monster) continue;
    EXPECT_EQ(s->alpha, 1);
    EXPECT_EQ(s->x, 0);
    EXPECT_EQ(s->y, -20);
  }
  Update();
  EXPECT_EQ(L->sprites.count(), before);
  EXPECT_EQ(ActionPlayer_FindActionIndex(player.get(), id), -1);
}

TEST_F(EffectTypesTest, SnakeSegmentsCircleAndEndAfterTheirLife) {
  AddSolidSpriteFile("fx\\seg", 4, 4);
  const int32_t before = L->sprites.count();
  const int32_t id = StartOne("Type = SNAKEX\r\nSprite = \"fx\\\\seg.spr\"\r\nCount = 4\r\nTTL = 40\r\nAlphaChg = 0\r\n"
                              "Animate = 0\r\nFollowUp = 2\r\nDivX = 0\r\nDivY = 0\r\n",
                              5);
  Update();
  Update();
  bool moved = false;
  for (int32_t i = 0; i < L->sprites.count(); ++i)
    if (L->sprites[i]->y != -20 && L->sprites[i] != hero && L->sprites[i] != monster) moved = true;
  EXPECT_TRUE(moved);
  // The two updates above plus these 38 add up to the TTL of 40. DivX and DivY of 0 do not stop
  // the run.
  EXPECT_EQ(RunUntilGone(id, 100), 38);
  EXPECT_EQ(L->sprites.count(), before);
}

TEST_F(EffectTypesTest, DragonflyRunsToItsEndAndRemovesItsCarrier) {
  const int32_t before = L->sprites.count();
  const int32_t id = StartOne("Type = DRAGONFLY\r\nSprite = \"fx\\\\spark.spr\"\r\nNsteps = 12\r\nTTL = 3\r\n"
                              "Place = 0, 0\r\nPlace = 40, -30\r\nPlace = 80, 0\r\nPlace = 80, 0\r\n",
                              200);
  // The first update adds only the carrier to L; the particles it later drops go to the effect
  // layer.
  Update();
  EXPECT_EQ(L->sprites.count(), before + 1);
  const int32_t n = RunUntilGone(id, 500);
  EXPECT_GT(n, 12 + 32);  // the path, then the carrier's fade
  EXPECT_EQ(L->sprites.count(), before);
  EXPECT_EQ(EffectLayerCount(), 0);
}

TEST_F(EffectTypesTest, DragonflyCarrierTurnsAlongItsPath) {
  StartOne("Type = DRAGONFLY\r\nSprite = \"fx\\\\spark.spr\"\r\nNsteps = 20\r\nTTL = 2\r\n"
           "Place = 0, 0\r\nPlace = 100, 0\r\nPlace = 200, 0\r\n",
           200);
  Update();
  Sprite* carrier = nullptr;
  // The carrier is picked out as the sprite 6 pixels wide, the size of combat\\fej registered in
  // SetUp.
  for (int32_t i = 0; i < L->sprites.count(); ++i)
    if (L->sprites[i]->frameWidth == 6) carrier = L->sprites[i];
  ASSERT_NE(carrier, nullptr);
  EXPECT_TRUE(carrier->flags & RZ_ROTOZOOMED);
  EXPECT_EQ(carrier->x, 220);  // the path's first point on the monster's anchor
  EXPECT_EQ(carrier->y, 100);
  EXPECT_EQ(carrier->z, 100);
  EXPECT_EQ(carrier->rotation, 179 * 65536);  // heading right
  EXPECT_EQ(EffectLayerCount(), 0);           // no particle before the fourth step
  // After four more updates the carrier has moved right along the flat path, and particles have
  // appeared in the effect layer.
  for (int i = 0; i < 4; ++i) Update();
  EXPECT_GT(carrier->x, 220);
  EXPECT_EQ(carrier->y, 100);
  EXPECT_GT(EffectLayerCount(), 0);
}

TEST_F(EffectTypesTest, CirclePathRunsItsStepsThenEnds) {
  const int32_t id = StartOne("Type = CIRCLEPATH\r\nSprite = \"fx\\\\spark.spr\"\r\nMaxstep = 5\r\nTTL = 2\r\n"
                              "SpawnCount = 1\r\nChgAlpha = 0\r\n",
                              500);
  // Maxstep 5 bounds the path, so the entry must outlive five updates but end before 15, leaving
  // no effect-layer sprite.
  const int32_t n = RunUntilGone(id, 200);
  EXPECT_GT(n, 5);
  EXPECT_LT(n, 15);
  EXPECT_EQ(EffectLayerCount(), 0);
}

TEST(CirclePathTest, FirstPoints) {
  // Defaults: origin (0, 0), drift 10 / 1, radii 60 and 10, 10 degrees a step, divy 2.
  CirclePath c;
  c.mx = c.my = 0;
  const EffectPoint want[] = {{-9, 1}, {-9, -4}};
  // Each call returns the next point and advances the state, so after two calls the angle has
  // moved 10 degrees twice, to 20.
  for (const EffectPoint& w : want) EXPECT_EQ(CirclePath_Step(&c), w);
  EXPECT_EQ(c.rad1, 61);  // grew past its maximum and turned; the next change is a step later
  EXPECT_EQ(c.angle, 20);
}

TEST(HeadingAngleTest, Quadrants) {
  struct Case {
    EffectPoint q;
    int32_t want;
  };
  // Angles are whole degrees: 179 for a target straight to the right, 1 straight to the left, 90
  // for positive y and 270 for negative y.
  const Case cases[] = {
      {{10, 0}, 179}, {{0, 10}, 90}, {{0, -10}, 270}, {{-10, 0}, 1},
      {{1000, 0}, 179},  // far points need 64-bit squares
      {{-3000, 2000}, 34},
  };
  // The third argument is the previous heading, which is returned only when both points coincide.
  // Every case here has a direction, so -1 never comes back.
  for (const Case& c : cases) EXPECT_EQ(HeadingAngle({0, 0}, c.q, -1), c.want) << c.q.x << "," << c.q.y;
  EXPECT_EQ(HeadingAngle({5, 5}, {5, 5}, 123), 123);  // no direction: the previous one
}

TEST(FixSqrt64Test, AgreesWithTheThirtyTwoBitRootAndGoesBeyond) {
  // For every value that fits in 32 bits, both roots must give the same bits, checked at 0, at
  // INT32_MAX and on either side of the 8-bit edge and at the 16- and 24-bit edges.
  for (int64_t v : {0LL, 255LL, 256LL, 65536LL, 16777215LL, 2147483647LL}) EXPECT_EQ(FixSqrt64(v), FixSqrt(static_cast<int32_t>(v)));
  // 1000.0 squared: about 1000.0 back.
  const int64_t r = FixSqrt64(1000LL * 1000 * 65536);
  EXPECT_NEAR(static_cast<double>(r) / 65536.0, 1000.0, 2.0);
}

TEST_F(EffectTypesTest, LensFlareLinesUpThroughTheCentre) {
  const int32_t before = L->sprites.count();
  const int32_t id = StartOne("Type = LENSFLAIR\r\nNsteps = 2\r\nPlace = 210, 180\r\n", 100);
  Update();
  // The effect's sprites are sorted by width: four are 4 wide, one is 10 wide (the size of
  // gfx\\rainbow), and the one left over is the light.
  std::vector<Sprite*> flares, rainbow, light;
  for (int32_t i = 0; i < L->sprites.count(); ++i) {
    Sprite* s = L->sprites[i];
    if (s == hero || s == monster) continue;
    if (s->frameWidth == 4) flares.push_back(s);
    else if (s->frameWidth == 10) rainbow.push_back(s);
    else light.push_back(s);
  }
  ASSERT_EQ(flares.size(), 4u);
  ASSERT_EQ(rainbow.size(), 1u);
  ASSERT_EQ(light.size(), 1u);
  EXPECT_EQ(light[0]->x, 210);
  EXPECT_EQ(light[0]->y, 180);
  std::vector<int32_t> xs;
  for (Sprite* f : flares) {
    EXPECT_EQ(f->y, 180);
    EXPECT_EQ(f->alpha, 10);
    xs.push_back(f->x);
  }
  std::sort(xs.begin(), xs.end());
  EXPECT_EQ(xs, (std::vector<int32_t>{98, 104, 180, 187}));
  EXPECT_EQ(rainbow[0]->x, 180);
  EXPECT_EQ(rainbow[0]->zoom, 696);
  EXPECT_EQ(rainbow[0]->alpha, 5);
  // Nsteps 2 ends the entry two updates later and takes every sprite it added with it.
  EXPECT_EQ(RunUntilGone(id, 10), 2);
  EXPECT_EQ(L->sprites.count(), before);
}

// Removing an action part-way leaves nothing of its effect on screen.
TEST_F(EffectTypesTest, RemovingAnActionCleansUpEveryType) {
  AddSolidSpriteFile("fx\\seg", 4, 4);
  const char* bodies[] = {
      "Type = PARTICLESYS\r\nSprite = \"fx\\\\spark.spr\"\r\nS = 640\r\nP1 = 10\r\nP2 = 20\r\nP3 = 1\r\nTTL = 50\r\n"
      "SpawnCount = 2\r\n",
      "Type = DRAGONFLY\r\nSprite = \"fx\\\\spark.spr\"\r\nNsteps = 40\r\nTTL = 30\r\nPlace = 0, 0\r\nPlace = 40, 9\r\n"
      "Place = 80, 0\r\n",
      "Type = CIRCLEPATH\r\nSprite = \"fx\\\\spark.spr\"\r\nMaxstep = 50\r\nTTL = 30\r\n",
      "Type = SNAKE\r\nSprite = \"fx\\\\seg.spr\"\r\nTTL = 90\r\n",
      "Type = LIGHTNING\r\nrepeat = 20\r\n",
      "Type = LENSFLAIR\r\nNsteps = 40\r\nPlace = 0, 0\r\nPlace = 100, 50\r\n",
      "Type = EARTHSHAKE\r\nShakeSize = 6\r\n",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    const int32_t before = L->sprites.count();
    StartOne(body, 100);
    // Six updates leave each type part-way through its run before every action is removed.
    // Afterwards the sprite count, the effect layer and the fighters' places must all be as they
    // were.
    for (int i = 0; i < 6; ++i) Update();
    ActionPlayer_RemoveActions(player.get());
    EXPECT_EQ(L->sprites.count(), before);
    EXPECT_EQ(EffectLayerCount(), 0);
    EXPECT_EQ(hero->x, 60);
    EXPECT_EQ(monster->x, 220);
    EXPECT_EQ(monster->y, 100);
  }
}

TEST_F(EffectTypesTest, DeletingTheEffectLayerUnderRunningParticles) {
  const int32_t id = StartOne("Type = PARTICLESYS\r\nSprite = \"fx\\\\spark.spr\"\r\nS = 640\r\nP1 = 10\r\nP2 = 20\r\n"
                              "P3 = 1\r\nTTL = 50\r\nSpawnCount = 2\r\n",
                              4);
  Update();
  Update();
  // The layer is deleted while particles spawned in the two updates still live in it, and the
  // entry must still run to its end.
  ActionPlayer_DeleteEffectLayer(player.get());
  EXPECT_GT(RunUntilGone(id, 200), 0);  // no particle is touched after its layer went
}

TEST_F(EffectTypesTest, EffectLayerDeletedWithItsScene) {
  auto other = std::make_unique<Scene>();
  other->w = 320;
  other->h = 240;
  // The fight layer is handed to the other scene by Scene_AddLayer, and resetting that scene
  // deletes it.
  SpriteLayer* fight = new SpriteLayer();
  Scene_AddLayer(other.get(), fight, 1001);
  AddEffect("fx", "Type = PARTICLESYS\r\nSprite = \"fx\\\\spark.spr\"\r\nS = 640\r\nP1 = 10\r\nP2 = 20\r\nP3 = 1\r\n"
                  "TTL = 50\r\nSpawnCount = 2\r\n");
  AddAction("a", "Effect = ON_SPRITE1, 0, 5, \"fx\", PLAY_ALWAYS, 0\r\n");
  const int32_t id = ActionPlayer_StartAction(player.get(), "a", fight, hero, nullptr, 2, 0, 0);
  ActionPlayer_UpdateActions(player.get());
  // The first update of an effect started on the fight layer has created the player's effect
  // layer.
  ASSERT_NE(player->effectLayer, nullptr);
  ActionPlayer_RemoveActions(player.get());  // the fight's sprites go before their layer
  const int32_t id2 = ActionPlayer_StartAction(player.get(), "a", L, hero, nullptr, 2, 0, 0);
  ActionPlayer_UpdateActions(player.get());  // emits into the effect layer of the other scene
  other.reset();  // deletes the fighting layer and the effect layer with it
  EXPECT_EQ(player->effectLayer, nullptr);
  EXPECT_GT(RunUntilGone(id2, 100), 0);
  // The first action, removed before the second start, must stay gone.
  EXPECT_EQ(ActionPlayer_FindActionIndex(player.get(), id), -1);
  ActionPlayer_DeleteEffectLayer(player.get());  // nothing left to delete
}

}  // namespace
