// The particle system pinned through the action player: when a fading system ends, where
// the X and X2 types put their origin, the wall and floor of "Bottom" (and the half speed a
// particle comes back with), the disc of "NoSquare" and the sides "Collectdir" gathers from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "effect_fixture.h"

namespace {

struct ParticlePinsTest : ActionFixture {
  Sprite* hero = nullptr;
  Sprite* monster = nullptr;
  void SetUp() override {
    ActionFixture::SetUp();
    AddSolidSpriteFile("fx\\hero", 16, 12, 2);
    AddSolidSpriteFile("fx\\spark", 2, 2);
    hero = AddSprite("fx\\hero", 60, 100, 10);
    monster = AddSprite("fx\\hero", 220, 100, 10);
  }
  // An action "a" with one effect on sprite 2 (the monster), from frame 0.
  int32_t StartOne(const std::string& effectBody, int32_t duration, int32_t usePos = 0, int32_t x = -1, int32_t y = -1) {
    AddEffect("fx", effectBody);
    AddAction("a", "Effect = ON_SPRITE2, 0, " + std::to_string(duration) + ", \"fx\", PLAY_ALWAYS, " +
                       std::to_string(usePos) + "\r\n");
    return Start("a", hero, monster, PLAY_SMALLDAMAGE, x, y);
  }
  const std::vector<Particle>& Particles() { return Entry().particles->particles; }
};

constexpr const char* kSpark = "Sprite = \"fx\\\\spark.spr\"\r\n";

// Two particles a step for the six steps 0..5 (the stop comes at frame 6). Each lives four
// updates losing 2 alpha each (32 -> 24), then fades by 2 an update once expired (12 more
// updates to 0) and goes on the update after: the last pair, born on update 6, goes on
// update 6 + 4 + 12 + 1 = 23, and with it the entry and the action.
TEST_F(ParticlePinsTest, AFadingSystemEndsOnTheUpdateItsLastParticleGoes) {
  const int32_t id = StartOne(std::string("Type = PARTICLESYS\r\n") + kSpark +
                                  "S = 640\r\nP1 = 10\r\nP2 = 20\r\nP3 = 1\r\nTTL = 4\r\nSpawnCount = 2\r\n"
                                  "ChgAlpha = -2\r\nAlphaSpeed = 0\r\n",
                              6);
  for (int i = 0; i < 6; ++i) Update();
  ASSERT_EQ(Particles().size(), 12u);
  EXPECT_EQ(Particles()[0].sprite->alpha, 22);  // four living updates, one expired
  EXPECT_EQ(Particles()[11].sprite->alpha, 32);
  EXPECT_EQ(RunUntilGone(id, 500), 23 - 6);
  EXPECT_EQ(EffectLayerCount(), 0);
}

// The origin of the three particle types: with usePos the given point, its x with the
// effect sprite's foot (X) or head (X2); without, the first "Place" point from the anchor.
TEST_F(ParticlePinsTest, TheOriginOfEachParticleType) {
  const struct {
    const char* type;
    int32_t usePos;
    int32_t x, y;
  } cases[] = {
      {"PARTICLESYS", 1, 150, 80},   {"PARTICLESYSX", 1, 150, 100}, {"PARTICLESYSX2", 1, 150, 100 - 12},
      {"PARTICLESYS", 0, 225, 107},  {"PARTICLESYSX", 0, 225, 107}, {"PARTICLESYSX2", 0, 225, 107},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + (c.usePos ? " at the given point" : " at its place"));
    ActionPlayer_RemoveActions(player.get());
    StartOne(std::string("Type = ") + c.type + "\r\n" + kSpark +
                 "S = 10\r\nP1 = 10\r\nP2 = 20\r\nP3 = 1\r\nFrom1point = 1\r\nTTL = 10\r\nSpawnCount = 1\r\n"
                 "Place = 5, 7\r\nPlace = 40, 40\r\n",
             5, c.usePos, 150, 80);
    Update();
    ASSERT_EQ(Particles().size(), 1u);
    EXPECT_EQ(Entry().particles->ox, c.x);
    EXPECT_EQ(Entry().particles->oy, c.y);
    EXPECT_EQ(Particles()[0].sprite->x, c.x);
    EXPECT_EQ(Particles()[0].sprite->y, c.y);
    EXPECT_EQ(Particles()[0].x, c.x * 65536);
  }
}

// "Bottom" is a wall on x ("BottomOrientation" 0) or a floor on y (1): a particle pulled
// into it stops one pixel short and bounces back at half its speed; the other axis is free.
TEST_F(ParticlePinsTest, BottomIsAWallOrAFloorThatBouncesBack) {
  const struct {
    int32_t orientation, gx, gy, bottom;
  } cases[] = {{0, 2 * 65536, 0, 170}, {1, 0, 2 * 65536, 96}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    ActionPlayer_RemoveActions(player.get());
    StartOne(std::string("Type = PARTICLESYS\r\n") + kSpark +
                 "S = 10\r\nP1 = 10\r\nP2 = 20\r\nP3 = 1\r\nFrom1point = 1\r\nTTL = 200\r\nSpawnCount = 1\r\n"
                 "GX = " + std::to_string(c.gx) + "\r\nGY = " + std::to_string(c.gy) + "\r\nBottom = " +
                 std::to_string(c.bottom) + "\r\nBottomOrientation = " + std::to_string(c.orientation) + "\r\n",
             1, 1, 150, 80);
    Update();
    ASSERT_EQ(Particles().size(), 1u);
    int32_t first_hit = -1, furthest = 0;
    bool back = false;
    for (int i = 0; i < 80; ++i) {
      Update();
      const Particle& p = Particles()[0];
      const int32_t along = c.orientation == 0 ? p.sprite->x : p.sprite->y;
      const int32_t across = c.orientation == 0 ? p.sprite->y : p.sprite->x;
      EXPECT_EQ(across, c.orientation == 0 ? 80 : 150) << i;
      furthest = std::max(furthest, along);
      if (first_hit < 0 && along == c.bottom - 1) {
        // Falling faster than a pixel an update: this is the stop at the wall.
        first_hit = i;
        EXPECT_EQ(c.orientation == 0 ? p.x : p.y, (c.bottom - 1) * 65536);
        EXPECT_LT(c.orientation == 0 ? p.vx : p.vy, 0);
      } else if (first_hit >= 0 && along < c.bottom - 2) {
        back = true;
      }
    }
    EXPECT_GT(first_hit, 0);
    EXPECT_EQ(furthest, c.bottom - 1);
    EXPECT_TRUE(back);
  }
}

// "NoSquare" draws the velocities inside the disc of radius (S / P1 - S / P2) x P3 instead
// of the square: here one pixel an update in 16.16.
TEST_F(ParticlePinsTest, NoSquareKeepsTheVelocitiesInADisc) {
  for (int32_t noSquare : {1, 0}) {
    SCOPED_TRACE(noSquare);
    ActionPlayer_RemoveActions(player.get());
    StartOne(std::string("Type = PARTICLESYS\r\n") + kSpark +
                 "S = 640\r\nP1 = 10\r\nP2 = 20\r\nP3 = 2048\r\nTTL = 5\r\nSpawnCount = 1000\r\nNoSquare = " +
                 std::to_string(noSquare) + "\r\n",
             1);
    Update();
    ASSERT_EQ(Particles().size(), 1000u);
    int32_t outside = 0;
    for (const Particle& p : Particles()) {
      EXPECT_GE(std::min(p.vx, p.vy), -65536);
      EXPECT_LE(std::max(p.vx, p.vy), 63488);
      const int64_t len = (static_cast<int64_t>(p.vx) * p.vx + static_cast<int64_t>(p.vy) * p.vy) / 65536;
      if (len > 65536) ++outside;
    }
    if (noSquare != 0) EXPECT_EQ(outside, 0);
    else EXPECT_GT(outside, 100);  // the square's corners: about a fifth
  }
}

// Collect mode starts each particle on the side "Collectdir" names: 0 left, 1 above,
// 2 right, 3 below, anything else all round (CollectdistX 6, CollectdistY 10).
TEST_F(ParticlePinsTest, CollectdirChoosesTheSideTheParticlesComeFrom) {
  const struct {
    int32_t dir;
    int32_t minx, maxx, miny, maxy;
  } cases[] = {
      {0, -5, 0, -10, 9}, {1, -6, 5, -9, 0}, {2, 0, 5, -10, 9}, {3, -6, 5, 0, 9}, {4, -6, 5, -10, 9}, {-1, -6, 5, -10, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    ActionPlayer_RemoveActions(player.get());
    StartOne(std::string("Type = PARTICLESYS\r\n") + kSpark +
                 "Collect = 1\r\nCollectdistX = 6\r\nCollectdistY = 10\r\nCollectspeed = 3\r\nTTL = 100\r\n"
                 "SpawnCount = 600\r\nCollectdir = " + std::to_string(c.dir) + "\r\n",
             1, 1, 150, 80);
    Update();
    ASSERT_EQ(Particles().size(), 600u);
    int32_t minx = 1000, maxx = -1000, miny = 1000, maxy = -1000;
    for (const Particle& p : Particles()) {
      EXPECT_EQ(p.x, 150);
      EXPECT_EQ(p.y, 80);
      minx = std::min(minx, p.sprite->x - 150);
      maxx = std::max(maxx, p.sprite->x - 150);
      miny = std::min(miny, p.sprite->y - 80);
      maxy = std::max(maxy, p.sprite->y - 80);
    }
    EXPECT_EQ(minx, c.minx);
    EXPECT_EQ(maxx, c.maxx);
    EXPECT_EQ(miny, c.miny);
    EXPECT_EQ(maxy, c.maxy);
  }
}

// Each update first moves by the velocity, then pulls and damps it:
// v' = (g + v) x 62259 / 65536; at the wall v' turns round at half: v' x -16 / 32.
TEST_F(ParticlePinsTest, ABounceOffBottomHalvesTheSpeed) {
  const struct {
    int32_t orientation, gx, gy, bottom;
  } cases[] = {{0, 2 * 65536, 0, 170}, {1, 0, 2 * 65536, 96}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    ActionPlayer_RemoveActions(player.get());
    AddEffect("fx", "Type = PARTICLESYS\r\nSprite = \"fx\\\\spark.spr\"\r\n"
                    "S = 10\r\nP1 = 10\r\nP2 = 20\r\nP3 = 1\r\nFrom1point = 1\r\nTTL = 200\r\nSpawnCount = 1\r\n"
                    "GX = " + std::to_string(c.gx) + "\r\nGY = " + std::to_string(c.gy) + "\r\nBottom = " +
                        std::to_string(c.bottom) + "\r\nBottomOrientation = " + std::to_string(c.orientation) + "\r\n");
    AddAction("a", "Effect = ON_SPRITE2, 0, 1, \"fx\", PLAY_ALWAYS, 1\r\n");
    Start("a", hero, monster, PLAY_SMALLDAMAGE, 150, 80);
    Update();
    ASSERT_EQ(Particles().size(), 1u);
    const int64_t g = c.orientation == 0 ? c.gx : c.gy;
    int bounces = 0;
    for (int i = 0; i < 80 && bounces == 0; ++i) {
      const int32_t before = c.orientation == 0 ? Particles()[0].vx : Particles()[0].vy;
      Update();
      const Particle& p = Particles()[0];
      const int32_t after = c.orientation == 0 ? p.vx : p.vy;
      if (after >= 0) continue;
      const int64_t hit = (g + before) * 62259 / 65536;
      EXPECT_EQ(after, hit * -16 / 32) << i;
      ++bounces;
    }
    EXPECT_EQ(bounces, 1);
  }
}

}  // namespace
