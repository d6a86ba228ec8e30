// Weather over the map (through the game screen's layers) and over fights: kinds and
// tints, sprite counts, the alpha cycle of drops, wrapping into the view, fog drift.
#include <algorithm>

#include "game/weather.h"
#include "game_screen_fixture.h"
#include "platform/clock.h"

namespace gametest {
namespace {

// Each case sets a weather value and checks what it stores, the tint layer's per-channel divisors,
// how many sprites the weather layer holds, and that the step counter restarts at 0.
TEST_F(GameScreenTest, WeatherKindsGiveTheirTintAndSprites) {
  Start();
  struct Case {
    uint32_t value;
    int32_t kind;  // stored
    int32_t r, g, b;
    int32_t sprites;
  };
  // Value 0x105 is stored as kind 5 with kind 5's 200 sprites, so only its low byte counts. Kinds
  // 10 and 0xFF are kept as given but get divisors of 1 and no sprites.
  const Case cases[] = {
      {0, 0, 1, 1, 1, 0},       {1, 1, 2, 2, 1, 0},     {2, 2, 2, 2, 1, 100}, {3, 3, 1, 1, 1, 100},
      {4, 4, 2, 2, 1, 200},     {5, 5, 1, 1, 1, 200},   {6, 6, 2, 2, 2, 9},   {7, 7, 1, 1, 1, 9},
      {8, 8, 2, 2, 1, 9},       {9, 9, 1, 2, 2, 9},     {10, 10, 1, 1, 1, 0}, {0x105, 5, 1, 1, 1, 200},
      {0xFF, 0xFF, 1, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    GameScreen_SetWeather(game, c.value);
    EXPECT_EQ(game->weather_kind, c.kind);
    EXPECT_EQ(game->tint_layer->tintDiv[0], c.r);
    EXPECT_EQ(game->tint_layer->tintDiv[1], c.g);
    EXPECT_EQ(game->tint_layer->tintDiv[2], c.b);
    EXPECT_EQ(game->weather_layer->sprites.count(), c.sprites);
    EXPECT_EQ(game->weather_tick, 0);
  }
  // Clearing empties the sprite layer and sets the red divisor back to 1.
  GameScreen_ClearWeather(game);
  EXPECT_EQ(game->weather_kind, 0);
  EXPECT_EQ(game->weather_layer->sprites.count(), 0);
  EXPECT_EQ(game->tint_layer->tintDiv[0], 1);
}

TEST_F(GameScreenTest, SettingWeatherTwiceLeavesOneSetOfSprites) {
  Start();
  // The second call replaces the first call's drops rather than adding to them, so the count stays
  // at 100, not 200.
  GameScreen_SetWeather(game, 2);
  GameScreen_SetWeather(game, 2);
  EXPECT_EQ(game->weather_layer->sprites.count(), 100);
}

TEST_F(GameScreenTest, FogLiesInAThreeByThreeGridOf480) {
  Start();
  GameScreen_SetWeather(game, 9);
  ASSERT_EQ(game->weather_layer->sprites.count(), 9);
  std::vector<std::pair<int32_t, int32_t>> at;
  // Sprite order is not part of the contract, so the positions are sorted before they are
  // compared. Sorting puts x first, so want lists the x columns 0, 480 and 960 as i / 3.
  for (int32_t i = 0; i < 9; ++i) at.push_back({game->weather_layer->sprites[i]->x, game->weather_layer->sprites[i]->y});
  std::sort(at.begin(), at.end());
  std::vector<std::pair<int32_t, int32_t>> want;
  for (int32_t i = 0; i < 9; ++i) want.push_back({(i / 3) * 480, (i % 3) * 480});
  EXPECT_EQ(at, want);
}

TEST_F(GameScreenTest, RainStartsInsideTheViewWithItsFirstDrawGivingY) {
  Start();
  game->ground_layer->SetScroll(100, 50);
  // Seeding twice with 77 makes the test's three draws repeat the first three that SetWeather
  // makes. With the scroll at (100, 50), y is 50..289, x is 100..419 and alpha is 0..31. The draws
  // come in the order y, x, alpha.
  plat::Srand(77);
  const int32_t y0 = plat::Rand() % 240 + 50, x0 = plat::Rand() % 320 + 100, a0 = plat::Rand() % 32;
  plat::Srand(77);
  GameScreen_SetWeather(game, 3);
  bool found = false;
  for (int32_t i = 0; i < game->weather_layer->sprites.count(); ++i) {
    Sprite* s = game->weather_layer->sprites[i];
    EXPECT_GE(s->x, 100);
    EXPECT_LT(s->x, 420);
    EXPECT_GE(s->y, 50);
    EXPECT_LT(s->y, 290);
    // Map drops sit at depth 100.
    EXPECT_EQ(s->z, 100);
    found = found || (s->x == x0 && s->y == y0 && s->alpha == a0);
  }
  EXPECT_TRUE(found);
}

TEST_F(GameScreenTest, ARainDropAtAlpha31RestartsAfterTwoStepsWithAlphaOne) {
  Start();
  GameScreen_SetWeather(game, 2);
  Sprite* s = game->weather_layer->sprites[0];
  Sprite_SetAlpha(s, 31);
  Sprite_SetPos(s, 40, 60, 100);
  // Kind 2 falls 2 pixels a step without sideways drift, and each step raises alpha by one.
  GameScreen_UpdateWeather(game);
  EXPECT_EQ(s->alpha, 32);
  EXPECT_EQ(s->x, 40);
  EXPECT_EQ(s->y, 62);
  GameScreen_UpdateWeather(game);
  // Alpha past 32 restarts the drop at 1. The tick counts both updates.
  EXPECT_EQ(s->alpha, 1);
  EXPECT_EQ(game->weather_tick, 2);
}

// After the camera jumped far to the left or up, a falling drop is wrapped back inside the
// new view instead of being left outside it.
TEST_F(GameScreenTest, DropsStayInsideTheViewAfterACameraJump) {
  Start();
  for (uint32_t kind : {2u, 4u}) {
    SCOPED_TRACE(kind);
    // The drops are made around view (600, 500). The camera then jumps to (0, 0). After three
    // steps every drop must lie in the 320 x 240 view, plus the 2-pixel fall of a drop wrapped
    // just before a step.
    game->ground_layer->SetScroll(600, 500);
    GameScreen_SetWeather(game, kind);
    game->ground_layer->SetScroll(0, 0);
    for (int step = 0; step < 3; ++step) GameScreen_UpdateWeather(game);
    for (int32_t i = 0; i < game->weather_layer->sprites.count(); ++i) {
      Sprite* s = game->weather_layer->sprites[i];
      EXPECT_GE(s->x, 0);
      EXPECT_LT(s->x, 320);
      EXPECT_GE(s->y, 0);
      EXPECT_LT(s->y, 240 + 2);
    }
  }
}

// Snow moves down 1 pixel every step, but alpha and the sideways drift of -1..1 change only on
// ticks divisible by 3.
TEST_F(GameScreenTest, SnowFallsAPixelAStepAndFadesEveryThirdStep) {
  Start();
  GameScreen_SetWeather(game, 5);
  Sprite* s = game->weather_layer->sprites[0];
  Sprite_SetAlpha(s, 10);
  Sprite_SetPos(s, 100, 100, 100);
  GameScreen_UpdateWeather(game);  // tick 1
  GameScreen_UpdateWeather(game);  // tick 2
  EXPECT_EQ(s->y, 102);
  EXPECT_EQ(s->x, 100);
  EXPECT_EQ(s->alpha, 10);
  GameScreen_UpdateWeather(game);  // tick 3: alpha + 1, down one, drift -1..1
  EXPECT_EQ(s->alpha, 11);
  EXPECT_EQ(s->y, 103);
  EXPECT_GE(s->x, 99);
  EXPECT_LE(s->x, 101);
}

TEST_F(GameScreenTest, FogDriftsAPixelEveryFiveStepsAndWraps) {
  Start();
  GameScreen_SetWeather(game, 6);
  struct Case {
    int32_t steps, view_x, view_y, scroll_x, scroll_y;
  };
  // Fog scroll is the view origin plus one pixel of x drift per five steps, taken modulo 480. For
  // example, 10 steps with view x 478 gives 478 + 2 = 480, which wraps to 0. A view of (-8, -19)
  // gives (472, 461).
  const Case cases[] = {
      {0, 0, 0, 0, 0},      {4, 0, 0, 0, 0},      {5, 0, 0, 1, 0},       {10, 0, 0, 2, 0},
      {5, 478, 10, 479, 10}, {10, 478, 10, 0, 10}, {0, -8, -19, 472, 461},  // a negative view origin
  };
  for (const Case& c : cases) {
    // The trace key packs the step count and view x into one number, so each failing case can be
    // told apart.
    SCOPED_TRACE(c.steps * 1000 + c.view_x);
    // Setting the fog again restarts the tick, so every case drifts from zero.
    GameScreen_SetWeather(game, 6);
    for (int i = 0; i < c.steps; ++i) GameScreen_UpdateWeather(game);
    GameScreen_ScrollWeather(game, c.view_x, c.view_y);
    EXPECT_EQ(game->weather_layer->scrollX, c.scroll_x);
    EXPECT_EQ(game->weather_layer->scrollY, c.scroll_y);
  }
  // Rain's scroll copies the view as it is. Tint-only kind 1 leaves the previous scroll (33)
  // untouched.
  GameScreen_SetWeather(game, 2);
  GameScreen_ScrollWeather(game, 33, 44);
  EXPECT_EQ(game->weather_layer->scrollX, 33);
  EXPECT_EQ(game->weather_layer->scrollY, 44);
  GameScreen_SetWeather(game, 1);  // a tint only: no scroll
  GameScreen_ScrollWeather(game, 5, 6);
  EXPECT_EQ(game->weather_layer->scrollX, 33);
}

TEST_F(GameScreenTest, TintOnlyWeatherDoesNothingPerStep) {
  Start();
  GameScreen_SetWeather(game, 1);
  GameScreen_UpdateWeather(game);
  EXPECT_EQ(game->weather_layer->sprites.count(), 0);
  EXPECT_EQ(game->weather_tick, 1);
}

// The fight's variant on its own pair of layers: no wrapping, start square, scroll.
TEST_F(GameScreenTest, CombatWeatherNeitherWrapsNorFollowsTheView) {
  Start();
  ShadeLayer tint;
  SpriteLayer layer;
  // These layers live on the stack, so the test removes them from the scene at its end.
  Scene_AddLayer(game->scene, &tint, 3000);
  Scene_AddLayer(game->scene, &layer, 3001);
  WeatherLayers w;
  w.tint = &tint;
  w.layer = &layer;
  w.style = WeatherStyle::Combat;
  // Combat drops start inside a 300 x 300 square at depth 0.
  Weather_Set(&w, 2, 0, 0);
  ASSERT_EQ(layer.sprites.count(), 100);
  for (int32_t i = 0; i < 100; ++i) {
    EXPECT_LT(layer.sprites[i]->x, 300);
    EXPECT_LT(layer.sprites[i]->y, 300);
    EXPECT_EQ(layer.sprites[i]->z, 0);
  }
  Sprite* s = layer.sprites[0];
  Sprite_SetAlpha(s, 5);
  Sprite_SetPos(s, 10, 299, 0);
  Weather_Update(&w, 0, 0);
  // A combat drop at y 299 falls to 301 and is not wrapped.
  EXPECT_EQ(s->y, 301);  // no wrap
  Sprite_SetAlpha(s, 32);
  // Alpha 32 restarts the drop anywhere in x -10..249 and y -50..319, at depth 100.
  Weather_Update(&w, 0, 0);
  EXPECT_GE(s->x, -10);
  EXPECT_LT(s->x, 250);
  EXPECT_GE(s->y, -50);
  EXPECT_LT(s->y, 320);
  EXPECT_EQ(s->z, 100);
  Weather_Scroll(&w, 123, 45);
  EXPECT_EQ(layer.scrollX, 0);
  EXPECT_EQ(layer.scrollY, 0);
  Weather_Set(&w, 6, 0, 0);
  for (int i = 0; i < 10; ++i) Weather_Update(&w, 0, 0);
  // Combat scroll ignores the view (123, 45). Rain leaves it at 0, while fog after 10 steps shows
  // only its own drift of 2.
  Weather_Scroll(&w, 123, 45);
  EXPECT_EQ(layer.scrollX, 2);
  EXPECT_EQ(layer.scrollY, 0);
  Weather_Clear(&w);
  Scene_RemoveLayer(game->scene, &tint);
  Scene_RemoveLayer(game->scene, &layer);
}

TEST(WeatherMod, NonNegativeForAnySign) {
  struct Case {
    int32_t a, m, r;
  };
  // The result always lies in 0..m-1. For example, -641 = -3 * 320 + 319.
  for (Case c : {Case{5, 3, 2}, Case{-1, 320, 319}, Case{-640, 320, 0}, Case{-641, 320, 319}, Case{0, 480, 0}})
    EXPECT_EQ(Weather_Mod(c.a, c.m), c.r) << c.a;
}

}  // namespace
}  // namespace gametest
