// Pins a deliberate fault slipped past: a particle that hits the floor or wall of "Bottom"
// comes back at exactly half the speed it hit with.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "effect_fixture.h"

namespace {

struct AuditParticleTest : ActionFixture {
  Sprite* hero = nullptr;
  Sprite* monster = nullptr;
  void SetUp() override {
    ActionFixture::SetUp();
    AddSolidSpriteFile("fx\\hero", 16, 12, 2);
    AddSolidSpriteFile("fx\\spark", 2, 2);
    hero = AddSprite("fx\\hero", 60, 100, 10);
    monster = AddSprite("fx\\hero", 220, 100, 10);
  }
  const std::vector<Particle>& Particles() { return Entry().particles->particles; }
};

// Each update first moves by the velocity, then pulls and damps it:
// v' = (g + v) x 62259 / 65536; at the wall v' turns round at half: v' x -16 / 32.
TEST_F(AuditParticleTest, ABounceOffBottomHalvesTheSpeed) {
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
