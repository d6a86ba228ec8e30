// The effect types that draw changed copies of the effect sprite: their pixel rules on
// small frames, their step sequences, their ends and their clean-up.
#include <gtest/gtest.h>

#include "effect_fixture.h"
#include "gfx/image.h"

namespace {

constexpr uint16_t K = kKeyColour;

struct SpriteEffectTest : ActionFixture {
  Sprite* monster = nullptr;
  void SetUp() override {
    ActionFixture::SetUp();
    // 10 x 4 frames, two of them; the corner pixel of each row is the key colour.
    AddSpriteFile("fx\\mon", 10, 4, 2, [](int x, int y, int f) -> uint32_t {
      if (x == 0 && y == 0) return 0xFF00FF;
      return f == 0 ? 0xFF0000 : 0x00FF00;
    }, {"\"Blink\", 0, \"ABAB\", \"\", \"\"", "\"trail\", 0, \"BABA\", \"\", \"\""});
    monster = AddSprite("fx\\mon", 200, 90, 20);
  }
  int32_t StartOne(const std::string& effectBody, int32_t duration) {
    AddEffect("fx", effectBody);
    AddAction("a", "Effect = ON_SPRITE1, 0, " + std::to_string(duration) + ", \"fx\", PLAY_ALWAYS, 0\r\n");
    return Start("a", monster);
  }
  // The sprites of L other than the monster.
  std::vector<Sprite*> Copies() {
    std::vector<Sprite*> out;
    for (int32_t i = 0; i < L->sprites.count(); ++i)
      if (L->sprites[i] != monster) out.push_back(L->sprites[i]);
    return out;
  }
  static std::vector<uint16_t> Row(Sprite* s, int32_t y) {
    Image* img = Sprite_Image(s);
    return std::vector<uint16_t>(img->pixels + y * img->width, img->pixels + (y + 1) * img->width);
  }
};

TEST(SpriteEffectPixels, LuminanceAndChangerColours) {
  EXPECT_EQ(Effect_Luminance(0xFFFF), 250);  // (252 * 59 + 248 * 30 + 248 * 11) / 100
  EXPECT_EQ(Effect_Luminance(0xF800), 74);
  EXPECT_EQ(Effect_Luminance(0x0000), 0);
  // Grey, red, green, blue (the same grey), anything else black.
  const uint16_t white = 0xFFFF;
  EXPECT_EQ(Effect_ChangerColour(white, 0), (31 << 11) | (62 << 5) | 31);
  EXPECT_EQ(Effect_ChangerColour(white, 1), 31 << 11);
  EXPECT_EQ(Effect_ChangerColour(white, 2), 62 << 5);
  EXPECT_EQ(Effect_ChangerColour(white, 3), Effect_ChangerColour(white, 0));
  EXPECT_EQ(Effect_ChangerColour(white, 255), 0);
}

TEST(SpriteEffectPixels, WaveRowsShiftBySineOfTheRow) {
  // h = 4: the shift is 4 + 4 sin(F y + phase), in 0..8.
  struct Case {
    int32_t f, y;
    int64_t phase;
    int32_t o;
  };
  const Case cases[] = {{0, 0, 0, 4}, {90, 1, 0, 8}, {90, 3, 0, 0}, {10, 3, 60, 8}, {45, 2, 0, 8}, {0, 0, 210, 2}};
  for (const Case& c : cases) EXPECT_EQ(Effect_WaveShift(4, c.f, c.y, c.phase), c.o) << c.f << " " << c.y;
  const uint16_t src[3] = {1, 2, 3};
  uint16_t dst[11];
  Effect_WaveRow(dst, 11, src, 3, 4, 6);  // 8 - 6 = 2 key pixels first
  EXPECT_EQ(std::vector<uint16_t>(dst, dst + 11), (std::vector<uint16_t>{K, K, 1, 2, 3, K, K, K, K, K, K}));
  Effect_WaveRow(dst, 11, src, 3, 4, 0);
  EXPECT_EQ(std::vector<uint16_t>(dst, dst + 11), (std::vector<uint16_t>{K, K, K, K, K, K, K, K, 1, 2, 3}));
}

TEST(SpriteEffectPixels, ResizeRowRepeatsOrSkips) {
  uint16_t src[10];
  for (int i = 0; i < 10; ++i) src[i] = static_cast<uint16_t>(i);
  uint16_t dst[20];
  EXPECT_EQ(Effect_ResizeRow(dst, 20, src, 10, 10, false), 2);
  EXPECT_EQ(std::vector<uint16_t>(dst, dst + 20),
            (std::vector<uint16_t>{0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, K, K, K, K, K, K, K, K}));
  EXPECT_EQ(Effect_ResizeRow(dst, 20, src, 10, 4, true), 2);
  EXPECT_EQ(std::vector<uint16_t>(dst, dst + 8), (std::vector<uint16_t>{0, 2, 3, 4, 5, 7, 8, 9}));
  EXPECT_EQ(dst[8], K);
}

TEST(SpriteEffectPixels, OutlineCarriesItsFlagAcrossRows) {
  const uint16_t P = 0x1234, C = 0x0F0F;
  const uint16_t src[] = {K, P, P, K,  //
                          P, K, K, P};
  uint16_t dst[8];
  Effect_Outline(dst, src, 4, 2, C);
  // Row 0 ends inside the shape's right edge (a key pixel turns it outside again).
  EXPECT_EQ(std::vector<uint16_t>(dst, dst + 8), (std::vector<uint16_t>{K, C, K, C, C, C, K, C}));
}

TEST_F(SpriteEffectTest, PixelWaveEndsAfterItsRepeatsAndRestoresTheAlpha) {
  monster->alpha = 30;
  const int32_t id = StartOne("Type = PIXELWAVE\r\nPIX_WAVE_MAX = 6\r\nPIX_WAVE_FREQ = 30\r\nPIX_WAVE_SPEED = 10\r\n"
                              "REPEAT = 1\r\n",
                              1000);
  Update();
  EXPECT_EQ(monster->alpha, 0);
  ASSERT_EQ(Copies().size(), 1u);
  Sprite* wave = Copies()[0];
  EXPECT_EQ(wave->frameWidth, 16);  // 10 + 6
  EXPECT_EQ(wave->alpha, 30);
  const std::vector<uint16_t> row0 = Row(wave, 0);  // shift 3 + 3 sin(0) = 3: three key pixels first
  EXPECT_EQ(row0[2], K);
  EXPECT_EQ(row0[3], K);  // the frame's own key pixel
  EXPECT_EQ(row0[4], 0xF800);
  for (int n = 2; n < 37; ++n) Update();
  EXPECT_EQ(ActionPlayer_FindActionIndex(player.get(), id), 0);
  Update();  // the 37th step: the phase passes 360 at 370
  EXPECT_EQ(monster->alpha, 30);
  EXPECT_TRUE(Copies().empty());
  EXPECT_EQ(ActionPlayer_FindActionIndex(player.get(), id), -1);
}

TEST_F(SpriteEffectTest, ColorChangerFadesInAndOut) {
  const int32_t id = StartOne("Type = COLORCHANGER\r\nMode = 1\r\nSteps = 4\r\nSpeed = 0\r\nColor = RED\r\n", 6);
  std::vector<int32_t> alphas;
  Sprite* copy = nullptr;
  for (int n = 0; n < 11 && ActionPlayer_FindActionIndex(player.get(), id) >= 0; ++n) {
    Update();
    if (!copy) {
      ASSERT_EQ(Copies().size(), 1u);
      copy = Copies()[0];
      EXPECT_EQ(copy->z, 120);
      EXPECT_EQ(Row(copy, 1)[0], Effect_ChangerColour(0xF800, 1));
      EXPECT_EQ(Row(copy, 0)[0], K);
    }
    if (!Copies().empty()) alphas.push_back(copy->alpha);
  }
  // Running: 0, 8, 16, 24, then held; after the stop at frame 6: 32, 24, 16, and the
  // fourth change (8) ends it.
  EXPECT_EQ(alphas, (std::vector<int32_t>{0, 8, 16, 24, 24, 24, 32, 24, 16}));
  EXPECT_EQ(ActionPlayer_FindActionIndex(player.get(), id), -1);
  EXPECT_TRUE(Copies().empty());
  EXPECT_EQ(monster->alpha, 32);
}

TEST_F(SpriteEffectTest, ColorChangerWithoutStepsOrWithAnOddModeStillEnds) {
  for (const char* body : {"Type = COLORCHANGER\r\nMode = 1\r\nSteps = 0\r\nSpeed = 0\r\n",
                           "Type = COLORCHANGER\r\nMode = 7\r\nSteps = 3\r\nSpeed = 1\r\n",
                           "Type = COLORCHANGER\r\nMode = 0\r\nSteps = 2\r\nSpeed = 0\r\n"}) {
    SCOPED_TRACE(body);
    const int32_t id = StartOne(body, 3);
    EXPECT_GT(RunUntilGone(id, 100), 3);
    EXPECT_TRUE(Copies().empty());
  }
}

TEST_F(SpriteEffectTest, DizzyMakesAtMostTenCopiesThatComeHomeAfterTheStop) {
  const int32_t id = StartOne("Type = DIZZY\r\nNum = 15\r\nMaxdist = 4\r\nSpeed = 0\r\nAlpha = 266\r\n", 20);
  Update();
  ASSERT_EQ(Copies().size(), 10u);
  for (Sprite* c : Copies()) {
    EXPECT_EQ(c->alpha, 10);  // the low 8 bits of 266
    EXPECT_TRUE(c->flags & ALPHA_LAYER);
  }
  for (int n = 0; n < 18; ++n) Update();
  for (Sprite* c : Copies()) {
    EXPECT_LE(std::abs(c->x - 200), 10);
    EXPECT_LE(std::abs(c->y - 90), 10);
  }
  EXPECT_GT(RunUntilGone(id, 50), 0);
  EXPECT_TRUE(Copies().empty());
}

TEST_F(SpriteEffectTest, DizzyWithNoCopiesEndsAtTheStop) {
  const int32_t id = StartOne("Type = DIZZY\r\nNum = -3\r\n", 2);
  EXPECT_EQ(RunUntilGone(id, 10), 3);
}

TEST_F(SpriteEffectTest, ResizeStretchesThenSqueezesThenShowsTheSprite) {
  const int32_t id = StartOne("Type = RESIZESPRITE\r\n", 1000);
  Update();
  ASSERT_EQ(Copies().size(), 1u);
  Sprite* copy = Copies()[0];
  EXPECT_EQ(monster->alpha, 0);
  EXPECT_EQ(copy->frameWidth, 20);
  std::vector<uint16_t> row = Row(copy, 1);
  EXPECT_EQ(row[11], 0xF800);
  EXPECT_EQ(row[12], K);    // 12 pixels, then key colour
  EXPECT_EQ(copy->x, 199);  // two pixels more: one to the left
  int32_t n = 1;
  while (Entry().state < kEntryStopping) {
    Update();
    ++n;
  }
  EXPECT_EQ(n, 10);  // nine stretching steps, then the effect stops itself
  const int32_t rest = RunUntilGone(id, 50);
  EXPECT_EQ(rest, 10);  // nine squeezing steps, then it ends
  EXPECT_EQ(monster->alpha, 32);
  EXPECT_TRUE(Copies().empty());
}

TEST_F(SpriteEffectTest, SpecialEffectFadesItsOutlineInEightChanges) {
  StartOne("Type = SPECIALEFFECT\r\nAlphaStep = -4\r\nAlphaSpeed = 0\r\nSpeed = 0\r\nZoomStep = 0\r\nRED = 31\r\n", 100);
  Update();
  ASSERT_EQ(Copies().size(), 1u);
  Sprite* copy = Copies()[0];
  EXPECT_EQ(Row(copy, 0)[1], 31 << 11);  // entering the shape
  EXPECT_EQ(Row(copy, 0)[2], K);
  std::vector<int32_t> alphas{copy->alpha};
  for (int n = 0; n < 10; ++n) {
    Update();
    alphas.push_back(copy->alpha);
  }
  EXPECT_EQ(alphas, (std::vector<int32_t>{28, 24, 20, 16, 12, 8, 4, 0, 0, 0, 0}));
  EXPECT_EQ(copy->z, 19);
}

TEST_F(SpriteEffectTest, SpecialEffectZoomStopsAtItsLimit) {
  StartOne("Type = SPECIALEFFECT\r\nAlphaStep = 0\r\nSpeed = 0\r\nZoomStep = 100\r\nZoomMax = 1300\r\n", 100);
  std::vector<int32_t> zooms;
  for (int n = 0; n < 6; ++n) {
    Update();
    zooms.push_back(Copies()[0]->zoom);
  }
  EXPECT_EQ(zooms, (std::vector<int32_t>{1124, 1224, 1324, 1324, 1324, 1324}));
}

TEST_F(SpriteEffectTest, GhostFadesInThenOutAfterTheStop) {
  monster->alpha = 32;
  const int32_t id = StartOne("Type = GHOST\r\nPIX_WAVE_MAX = 4\r\nPIX_WAVE_FREQ = 20\r\nPIX_WAVE_SPEED = 5\r\nMOVE = 0\r\n",
                              40);
  Update();
  ASSERT_EQ(Copies().size(), 2u);
  Sprite* wave = Copies()[1];
  EXPECT_EQ(wave->frameWidth, 14);
  for (int n = 1; n < 40; ++n) Update();
  EXPECT_EQ(monster->alpha, 0);
  EXPECT_EQ(wave->alpha, 23);  // rising since the sprite fell below 15
  const int32_t rest = RunUntilGone(id, 100);
  EXPECT_EQ(rest, 32);  // the sprite climbs back to 32 (the wave reaches 0 first)
  EXPECT_EQ(monster->alpha, 32);
  EXPECT_TRUE(Copies().empty());
}

TEST_F(SpriteEffectTest, GhostCopyFollowsItsPath) {
  StartOne("Type = GHOST\r\nINSTANT = 1\r\nWAVE = 0\r\nNsteps = 4\r\nPlace = 0, 0\r\nPlace = 20, 10\r\n"
           "Place = 40, 20\r\n",
           50);
  Update();  // P(0) = (0, 0): the copy stays where it was made
  Sprite* wave = Copies()[1];
  EXPECT_EQ(wave->x, 200);
  EXPECT_EQ(wave->y, 90);
  std::vector<EffectPoint> at;
  for (int i = 0; i < 4; ++i) {
    Update();
    at.push_back({wave->x - 200, wave->y - 90});
  }
  // Three more path points, offsets from the sprite (not the anchor); then it stays.
  EXPECT_GT(at[0].x, 0);
  EXPECT_GT(at[1].x, at[0].x);
  EXPECT_GT(at[2].x, at[1].x);
  EXPECT_EQ(at[3], at[2]);
  for (const EffectPoint& p : at) EXPECT_NEAR(p.y * 2, p.x, 2);
}

TEST_F(SpriteEffectTest, InstantGhostAndItsTint) {
  const int32_t id = StartOne("Type = GHOST\r\nINSTANT = 1\r\nWAVE = 0\r\nMOVE = 0\r\nSPRITEPHASE = 99\r\n", 2);
  Update();
  ASSERT_EQ(Copies().size(), 2u);
  Sprite* tinted = Copies()[0];
  EXPECT_EQ(monster->alpha, 0);
  EXPECT_EQ(Copies()[1]->alpha, 27);
  const int32_t lum = Effect_Luminance(0xF800);
  const uint16_t grey = static_cast<uint16_t>(((lum * 27) >> 8) << 11 | ((lum * 54) >> 8) << 5 | (lum / 8));
  EXPECT_EQ(Row(tinted, 1)[3], grey);  // a frame beyond the image shows the sprite's own frame
  EXPECT_EQ(Row(tinted, 0)[0], K);
  EXPECT_EQ(RunUntilGone(id, 10), 2);
  EXPECT_EQ(monster->alpha, 32);
}

TEST_F(SpriteEffectTest, PixelAuraGrowsAndFades) {
  const int32_t id = StartOne("Type = PIXELAURA\r\nSHRINK = 0\r\nCOLORIZE = 1\r\nZOOM_MAX = 1200\r\nZOOM_CHG = 100\r\n"
                              "ALPHA_CHG = 8\r\nALPHASPEED = 0\r\n",
                              100);
  Update();
  ASSERT_EQ(Copies().size(), 1u);
  Sprite* aura = Copies()[0];
  EXPECT_EQ(Row(aura, 1)[1], 0xFFFF);
  EXPECT_EQ(aura->zoom, 1124);
  EXPECT_EQ(aura->alpha, 24);
  EXPECT_EQ(aura->x, 200);  // ((1124 * 10 >> 10) - 10) >> 2 = 0
  EXPECT_EQ(aura->z, 19);
  EXPECT_EQ(RunUntilGone(id, 10), 3);  // 16, 8, 0
  EXPECT_TRUE(Copies().empty());
}

TEST_F(SpriteEffectTest, AnimTrailLeavesFadingCopiesOfPastFrames) {
  const int32_t id = StartOne("Type = ANIMTRAIL\r\nPaint = 0\r\nStartAlpha = 20\r\nChgAlpha = 2\r\n", 6);
  // The effect named "fx" has no animation in the sprite: play one that changes frames.
  Sprite_PlayAnimation(monster, "Blink");
  for (int n = 0; n < 4; ++n) {
    Sprite_AnimationTick(monster);
    Update();
  }
  ASSERT_GE(Copies().size(), 2u);
  for (Sprite* c : Copies()) {
    EXPECT_LT(c->alpha, 20);
    EXPECT_TRUE(c->flags & ALPHA_LAYER);
  }
  while (monster->animation >= 0) Sprite_AnimationTick(monster);  // its animation holds the action
  EXPECT_GT(RunUntilGone(id, 100), 0);
  EXPECT_TRUE(Copies().empty());
}

TEST_F(SpriteEffectTest, RunLengthSpritesAreDecodedForTheCopies) {
  // A 3 x 2 run-length picture: palette 0 unused, 1 red; row 0 "key, red, red", row 1 a
  // run of two reds and no code for its last pixel.
  std::string rl = "RL";
  Put16(rl, 0);
  Put16(rl, 3);
  Put16(rl, 2);
  Put16(rl, 2);
  Put16(rl, 0);
  Put16(rl, 0);
  Put16(rl, 0xF800);
  rl.push_back(3);  // bytes of codes per row
  rl.push_back(3);
  rl += std::string("\x00\x01\x01", 3);
  rl += std::string("\xFE\x01\x02", 3);  // a run of two; the third pixel has no code
  mfs.Add(u"fx/rl.rle", rl);
  mfs.Add(u"fx/rl.spr", "bmp = \"fx/rl.rle\"\r\n");
  Sprite* s = AddSprite("fx\\rl", 10, 10, 5);
  ASSERT_TRUE(Image_IsRunLength(Sprite_Image(s)));
  AddEffect("out", "Type = SPECIALEFFECT\r\nRED = 31\r\nAlphaStep = 0\r\nZoomStep = 0\r\n");
  AddAction("b", "Effect = ON_SPRITE1, 0, 3, \"out\", PLAY_ALWAYS, 0\r\n");
  const int32_t id = Start("b", s);
  Update();
  Sprite* copy = nullptr;
  for (Sprite* c : Copies())
    if (c != s) copy = c;
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Row(copy, 0), (std::vector<uint16_t>{K, 31 << 11, K}));
  // Row 1 (inside flag carried over: inside) is red, red, then transparent past its codes.
  EXPECT_EQ(Row(copy, 1), (std::vector<uint16_t>{K, K, 31 << 11}));
  EXPECT_GT(RunUntilGone(id, 10), 0);
}

TEST_F(SpriteEffectTest, RemovingAnActionCleansUpEveryType) {
  const char* bodies[] = {
      "Type = PIXELWAVE\r\nPIX_WAVE_MAX = 4\r\n",
      "Type = GHOST\r\nMOVE = 0\r\n",
      "Type = PIXELAURA\r\nSHRINK = 0\r\nALPHA_CHG = 0\r\n",
      "Type = ANIMTRAIL\r\nPaint = 1\r\n",
      "Type = COLORCHANGER\r\nMode = 1\r\nSteps = 8\r\nSpeed = 0\r\n",
      "Type = RESIZESPRITE\r\n",
      "Type = DIZZY\r\nNum = 4\r\nSpeed = 0\r\n",
      "Type = SPECIALEFFECT\r\n",
      "Type = PIXELWAVE\r\nPIX_WAVE_MAX = -4\r\n",  // a negative amplitude means none
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    monster->alpha = 32;
    StartOne(body, 100);
    Sprite_PlayAnimation(monster, "Blink");
    for (int i = 0; i < 5; ++i) {
      Sprite_AnimationTick(monster);
      Update();
    }
    ActionPlayer_RemoveActions(player.get());
    EXPECT_TRUE(Copies().empty());
    // Every type but GHOST gives the sprite back its alpha; GHOST leaves it as it is.
    if (std::string(body).find("GHOST") == std::string::npos) {
      EXPECT_EQ(monster->alpha, 32);
    }
    monster->animation = -1;
  }
}

// The copies are drawn by the layer's blitters like any sprite.
TEST_F(SpriteEffectTest, WaveCopyIsDrawnThroughTheLayer) {
  FillLayer* ground = new FillLayer();
  FillLayer_SetColour(ground, 0x0841);
  Scene_AddLayer(&scene, ground, 0);
  AddSpriteFile("fx\\keyed", 10, 4, 1, [](int x, int y, int) -> uint32_t { return x == 0 && y == 0 ? 0xFF00FF : 0xFF0000; },
                {}, "TRANS_COLOR");
  Sprite* s = AddSprite("fx\\keyed", 100, 50, 30);
  std::vector<uint16_t> buf(320 * 240, 0);
  BlitTarget target = BlitTarget_ForBuffer(buf.data(), 320, 240);
  auto render = [&] {
    Scene_Render(&scene, &target);
    Scene_ClearDirty(&scene);
  };
  auto at = [&](int x, int y) { return buf[static_cast<size_t>(y) * 320 + static_cast<size_t>(x)]; };
  Scene_InvalidateAll(&scene);
  render();
  EXPECT_EQ(at(100, 50), 0x0841);  // the key pixel shows the ground
  EXPECT_EQ(at(100, 51), 0xF800);
  EXPECT_EQ(at(109, 51), 0xF800);
  AddEffect("w", "Type = PIXELWAVE\r\nPIX_WAVE_MAX = 6\r\nPIX_WAVE_FREQ = 0\r\nPIX_WAVE_SPEED = 0\r\n");
  AddAction("w", "Effect = ON_SPRITE1, 0, 50, \"w\", PLAY_ALWAYS, 0\r\n");
  Start("w", s);
  Update();
  render();
  // Every row moved right by h - h sin(0) = 3; the sprite itself is hidden.
  for (int x = 100; x < 103; ++x) EXPECT_EQ(at(x, 51), 0x0841) << x;
  EXPECT_EQ(at(103, 51), 0xF800);
  EXPECT_EQ(at(112, 51), 0xF800);
  EXPECT_EQ(at(113, 51), 0x0841);
  ActionPlayer_RemoveActions(player.get());
  render();
  EXPECT_EQ(at(100, 51), 0xF800);
  EXPECT_EQ(at(110, 51), 0x0841);
}

TEST_F(SpriteEffectTest, SpriteTypesWithoutASpriteEndAtOnce) {
  AddEffect("fx", "Type = COLORCHANGER\r\n");
  AddAction("none", "Effect = ON_SPRITE2, 0, 100, \"fx\", PLAY_ALWAYS, 0\r\n");
  const int32_t id = Start("none", monster);  // no sprite 2
  EXPECT_EQ(RunUntilGone(id, 10), 2);
  EXPECT_TRUE(Copies().empty());
}

}  // namespace
