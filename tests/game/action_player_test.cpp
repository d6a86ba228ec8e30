// The combat action player: line selection by mask, sequencing by frame, the end of
// actions, ids, anchors, the watchdog, refused names and the effect paths.
#include <gtest/gtest.h>

#include "effect_fixture.h"

namespace {

using ActionPlayerTest = ActionFixture;

// The expectations fit one rule: a line is taken when its value holds every bit of the mask, and a
// value of 1 is always taken. With mask 6, w7 (7 & 6 = 6) is taken and w2 (2 & 6 = 2) is not; mask
// 0 takes every line.
TEST_F(ActionPlayerTest, MaskSelectsLinesByTheirWhenValue) {
  std::string body;
  for (int when : {0, 1, 2, 3, 4, 6, 7, 8, 10})
    body += "Sound = 0, 100, \"w" + std::to_string(when) + "\", " + std::to_string(when) + "\r\n";
  body += "Sound = 0, 100, \"sym\", PLAY_SMALLDAMAGE|PLAY_BIGDAMAGE\r\n";
  AddAction("pick", body);
  struct Case {
    int32_t mask;
    std::vector<std::u16string> taken;
  };
  const Case cases[] = {
      {2, {u"w1", u"w2", u"w3", u"w6", u"w7", u"w10", u"sym"}},
      {4, {u"w1", u"w4", u"w6", u"w7", u"sym"}},
      {0, {u"w0", u"w1", u"w2", u"w3", u"w4", u"w6", u"w7", u"w8", u"w10", u"sym"}},
      {6, {u"w1", u"w6", u"w7", u"sym"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    const int32_t id = Start("pick", nullptr, nullptr, c.mask);
    // The action is found by the returned id, and its sounds keep the order of the file's lines.
    const ActionRecord& a = player->actions[static_cast<size_t>(ActionPlayer_FindActionIndex(player.get(), id))];
    std::vector<std::u16string> names;
    for (const SoundEntry& s : a.sounds) names.push_back(s.name);
    EXPECT_EQ(names, c.taken);
    ActionPlayer_RemoveActions(player.get());
  }
}

// Frame n of an action comes up on update n + 1: the frame-3 sound plays on update 4 and the mixed
// action's frame-6 sound on update 7. The mixed shake runs from frame 5 for 3 frames to frame 8,
// so removal comes on update 9.
TEST_F(ActionPlayerTest, ActionsEndByTheirScheduledFrames) {
  AddEffect("tinyshake", "Type = EARTHSHAKE\r\nShakeSize = 1\r\n");
  AddEffect("oddtype", "Type = 42\r\n");
  AddSolidSpriteFile("fx\\hero", 8, 8, 3, {"\"Attack\", 0, \"ABC\", \"\", \"\""});
  struct Case {
    const char* name;
    const char* body;  // null: no actions file
    int32_t removedAt; // the update that removes the action
    std::vector<int32_t> soundUpdates;
  };
  // A missing file, an unknown effect type and an animation on an absent sprite add nothing to
  // wait for, so each ends like an empty action, on update 2.
  const Case cases[] = {
      {"missing", nullptr, 2, {}},
      {"late", "Animation = ON_SPRITE1, 30, \"Nothing\", PLAY_ALWAYS\r\n", 32, {}},
      {"sound3", "Sound = 3, 200, \"a.wav\", PLAY_ALWAYS\r\n", 4, {4}},
      {"early", "Sound = -5, 200, \"a.wav\", PLAY_ALWAYS\r\n", 2, {1}},
      {"zero", "Effect = ON_SPRITE1, 2, 0, \"tinyshake\", PLAY_ALWAYS, 0\r\n", 3, {}},
      {"unknown", "Effect = ON_SPRITE1, 0, 50, \"oddtype\", PLAY_ALWAYS, 0\r\n", 2, {}},
      {"anim", "Animation = ON_SPRITE1, 0, \"Attack\", PLAY_ALWAYS\r\n", 4, {}},
      {"anim2", "Animation = ON_SPRITE2, 0, \"Attack\", PLAY_ALWAYS\r\n", 2, {}},  // no sprite 2
      {"mixed",
       "Animation = ON_SPRITE1, 0, \"Attack\", PLAY_ALWAYS\r\nSound = 6, 50, \"hit.wav\", PLAY_ALWAYS\r\n"
       "Effect = ON_SPRITE1, 5, 3, \"tinyshake\", PLAY_ALWAYS, 0\r\n",
       9, {7}},
  };
  Sprite* hero = AddSprite("fx\\hero", 40, 40, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.body) AddAction(c.name, c.body);
    played.clear();
    updates = 0;
    const int32_t id = Start(c.name, hero);
    EXPECT_EQ(RunUntilGone(id), c.removedAt);
    std::vector<int32_t> at;
    for (const PlayedSound& s : played) at.push_back(s.update);
    EXPECT_EQ(at, c.soundUpdates);
    // Whatever animation the action started on the hero is gone by the end.
    EXPECT_LT(hero->animation, 0);
  }
}

// Both empty actions leave on the second update; the removal before it does not skip the third,
// which reaches frame 2 and then plays its frame-2 sound on the third update.
TEST_F(ActionPlayerTest, TwoActionsEndingTogetherGoInOneUpdateAndTheThirdStillAdvancesOnce) {
  AddAction("later", "Sound = 2, 10, \"third.wav\", PLAY_ALWAYS\r\n");
  const int32_t a = Start("none1", nullptr);
  const int32_t b = Start("none2", nullptr);
  const int32_t c = Start("later", nullptr);
  Update();
  EXPECT_EQ(player->actions.size(), 3u);
  Update();
  EXPECT_EQ(ActionPlayer_FindActionIndex(player.get(), a), -1);
  EXPECT_EQ(ActionPlayer_FindActionIndex(player.get(), b), -1);
  ASSERT_EQ(ActionPlayer_FindActionIndex(player.get(), c), 0);
  EXPECT_EQ(player->actions[0].frame, 2);
  EXPECT_TRUE(played.empty());
  Update();
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].name, u"third.wav");
  EXPECT_EQ(played[0].volume, 10);
  EXPECT_EQ(ActionPlayer_FindActionIndex(player.get(), c), -1);
}

// Ids start at 1 and are not reused after clearing, so the fourth start gets 4. Removal takes an
// index, ignores -1 and 7, and shifts ids 2 and 3 down to indices 0 and 1.
TEST_F(ActionPlayerTest, IdsKeepGrowingAndRemovalShiftsLaterActions) {
  EXPECT_EQ(Start("x", nullptr), 1);
  EXPECT_EQ(Start("x", nullptr), 2);
  EXPECT_EQ(Start("x", nullptr), 3);
  ActionPlayer_RemoveAction(player.get(), 0);
  ActionPlayer_RemoveAction(player.get(), -1);  // nothing
  ActionPlayer_RemoveAction(player.get(), 7);   // nothing
  EXPECT_EQ(ActionPlayer_FindActionIndex(player.get(), 1), -1);
  EXPECT_EQ(ActionPlayer_FindActionIndex(player.get(), 2), 0);
  EXPECT_EQ(ActionPlayer_FindActionIndex(player.get(), 3), 1);
  ActionPlayer_RemoveActions(player.get());
  EXPECT_EQ(Start("x", nullptr), 4);
  EXPECT_EQ(ActionPlayer_FindActionIndex(player.get(), 99), -1);
}

// The 20 by 10 box sits at (100, 50), and the anchor is its top left worked back from that point:
// GRAB_RIGHT subtracts the full width to give x 80 and GRAB_BOTTOM the full height to give y 40,
// while centring subtracts half.
TEST_F(ActionPlayerTest, AnchorsFollowTheGrabFlags) {
  AddSolidSpriteFile("fx\\box", 20, 10);
  struct Case {
    uint32_t flags;
    int32_t ax, ay;
  };
  const Case cases[] = {
      {0, 100, 50},
      {GRAB_RIGHT, 80, 50},
      {GRAB_HCENTER, 90, 45},
      {GRAB_BOTTOM, 100, 40},
      {GRAB_VCENTER, 100, 45},
      {GRAB_RIGHT | GRAB_BOTTOM, 80, 40},
      {GRAB_CENTER, 90, 45},
      {GRAB_HCENTER | GRAB_BOTTOM, 90, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Sprite* s = AddSprite("fx\\box", 100, 50, 0);
    s->flags = c.flags;
    // The box is passed as sprite 2, so only anchor 2 moves.
    Start("x", nullptr, s);
    const ActionRecord& a = player->actions.back();
    EXPECT_EQ(a.anchor2x, c.ax);
    EXPECT_EQ(a.anchor2y, c.ay);
    EXPECT_EQ(a.anchor1x, 0);  // no sprite 1
    EXPECT_EQ(a.anchor1y, 0);
    ActionPlayer_RemoveActions(player.get());
    // Removed each round so every case starts with a single box on the layer.
    SpriteLayer_Remove(L, s);
  }
}

// Fields are read by place: an effect line gives side, start, duration, name, condition and
// position flag. The PLAY_BIGDAMAGE effect is dropped under a PLAY_SMALLDAMAGE mask, ON_SPRITE2
// reads as 1, and flag 1 copies the start's 150 and 60 into ux and uy.
TEST_F(ActionPlayerTest, ScriptValuesReadByPosition) {
  AddAction("full",
            "ShowResult = 7\r\n"
            "Effect = ON_SPRITE2, 3, 9, \"spark\", PLAY_ALWAYS, 1\r\n"
            "Effect = ON_SPRITE1, 4, 2, \"skip\", PLAY_BIGDAMAGE, 0\r\n"
            "Animation = ON_SPRITE2, 6, \"Damage\", PLAY_ALWAYS\r\n"
            "Sound = 8, 255, \"sfx\\\\hit.wav\", PLAY_SMALLDAMAGE\r\n");
  Start("full", nullptr, nullptr, PLAY_SMALLDAMAGE, 150, 60);
  const ActionRecord& a = player->actions[0];
  EXPECT_EQ(a.showResult, 7);
  ASSERT_EQ(a.effects.size(), 1u);
  EXPECT_EQ(a.effects[0].on, 1);
  EXPECT_EQ(a.effects[0].start, 3);
  EXPECT_EQ(a.effects[0].duration, 9);
  EXPECT_EQ(a.effects[0].name, "spark");
  EXPECT_TRUE(a.effects[0].usePos);
  EXPECT_EQ(a.effects[0].ux, 150);
  EXPECT_EQ(a.effects[0].uy, 60);
  ASSERT_EQ(a.animations.size(), 1u);
  EXPECT_EQ(a.animations[0].on, 1);
  EXPECT_EQ(a.animations[0].start, 6);
  EXPECT_EQ(a.animations[0].name, "Damage");
  ASSERT_EQ(a.sounds.size(), 1u);
  EXPECT_EQ(a.sounds[0].start, 8);
  EXPECT_EQ(a.sounds[0].volume, 255);
  // The script holds a doubled backslash, which reads as a single one in the name.
  EXPECT_EQ(a.sounds[0].name, u"sfx\\hit.wav");
  // Unquoted names read as symbols: the name falls back to "none"; long names are cut.
  AddAction("bare", "Animation = ON_SPRITE1, 0, Attack, PLAY_ALWAYS\r\nSound = 0, 1, \"" + std::string(150, 'n') +
                        "\", PLAY_ALWAYS\r\n");
  Start("bare", nullptr);
  EXPECT_EQ(player->actions[1].animations[0].name, "none");
  EXPECT_EQ(player->actions[1].sounds[0].name.size(), kActionNameMax);
}

// Reads go through read_file, which records each name and fails, so nothing is loaded but every
// lookup is seen. The frame-2 sounds come up on the third update, only the one at volume 200 is
// looked for, and the action ends on that update.
TEST_F(ActionPlayerTest, SoundsPlayThroughTheSoundManager) {
  SoundManager sm;
  SoundManager_Init(&sm);
  std::vector<std::u16string> reads;
  sm.read_file = [](void* user, const char16_t* name, std::vector<uint8_t>&) {
    static_cast<std::vector<std::u16string>*>(user)->push_back(name);
    return false;
  };
  sm.read_user = &reads;
  SoundManager_SetConfig(&sm, 2, 256, 256);
  ASSERT_EQ(sm.output_started, 1);
  ActionPlayer withSound(320, 240, &sm);
  AddAction("snd", "Sound = 2, 200, \"sfx\\\\combat\\\\hit.wav\", PLAY_ALWAYS\r\n"
                   "Sound = 2, 0, \"quiet.wav\", PLAY_ALWAYS\r\n");
  const int32_t id = ActionPlayer_StartAction(&withSound, "snd", L, nullptr, nullptr, 2, 0, 0);
  ActionPlayer_UpdateActions(&withSound);
  ActionPlayer_UpdateActions(&withSound);
  EXPECT_TRUE(reads.empty());
  ActionPlayer_UpdateActions(&withSound);
  // The sample is looked for once; a sound at volume 0 is not played at all.
  EXPECT_EQ(reads, (std::vector<std::u16string>{u"sfx\\combat\\hit.wav"}));
  EXPECT_EQ(ActionPlayer_FindActionIndex(&withSound, id), -1);
  SoundManager_StopOutput(&sm);
}

// With a null manager the frame-1 sound still counts as done, so the action ends on the second
// update as if it had played.
TEST_F(ActionPlayerTest, WithoutASoundManagerSoundsCountAsPlayed) {
  ActionPlayer quiet(320, 240, nullptr);
  AddAction("s", "Sound = 1, 100, \"a.wav\", PLAY_ALWAYS\r\n");
  const int32_t id = ActionPlayer_StartAction(&quiet, "s", L, nullptr, nullptr, 2, 0, 0);
  ActionPlayer_UpdateActions(&quiet);
  ActionPlayer_UpdateActions(&quiet);
  EXPECT_EQ(ActionPlayer_FindActionIndex(&quiet, id), -1);
}

// The looping idle never finishes, so only the watchdog ends the action: removal comes one update
// after kActionWatchdogFrames, inside the limit of three times that, with a "still running" log
// line.
TEST_F(ActionPlayerTest, WatchdogEndsAnActionHeldByALoopingAnimation) {
  AddSolidSpriteFile("fx\\idle", 8, 8, 2, {"\"Idle\", 0, \"\", \"AB\", \"\""});
  AddAction("loop", "Animation = ON_SPRITE1, 0, \"Idle\", PLAY_ALWAYS\r\n");
  Sprite* s = AddSprite("fx\\idle", 10, 10, 0);
  const int32_t id = Start("loop", s);
  const int32_t n = RunUntilGone(id, 3 * kActionWatchdogFrames);
  EXPECT_EQ(n, kActionWatchdogFrames + 1);
  EXPECT_NE(plat::DebugLog().find("\"loop\" still running"), std::string::npos);
}

TEST_F(ActionPlayerTest, NamesWithParentsSeparatorsOrDrivesAreRefused) {
  // Refused are any "..", a leading slash or backslash, a drive colon and the empty name; a
  // backslash inside a name and a single dot are allowed.
  for (const char* bad : {"..\\secret", "\\abs", "/abs", "c:thing", "a..b", ""}) EXPECT_FALSE(ActionPlayer_IsSafeName(bad));
  for (const char* good : {"slash", "monsters\\claw", "a.b"}) EXPECT_TRUE(ActionPlayer_IsSafeName(good));
  // The same section is written at both places the name could reach, so any lookup that followed
  // it would find the sound; the refused start has no sounds and logs "refused".
  AddScript("secret.txt", "[..\\secret]\r\nSound = 0, 1, \"leak.wav\", PLAY_ALWAYS\r\n");
  AddScript("actions\\..\\secret.txt", "[..\\secret]\r\nSound = 0, 1, \"leak.wav\", PLAY_ALWAYS\r\n");
  Start("..\\secret", nullptr);
  EXPECT_TRUE(player->actions[0].sounds.empty());
  EXPECT_NE(plat::DebugLog().find("refused"), std::string::npos);
}

// "absent" has no entry in an effects file, so a pixel wave is used: the sprite is hidden while a
// copy on the layer waves, and at the end the copy goes and the alpha returns to 32.
TEST_F(ActionPlayerTest, MissingEffectsFileGivesAPixelWave) {
  AddSolidSpriteFile("fx\\box", 6, 4);
  Sprite* s = AddSprite("fx\\box", 30, 30, 3);
  AddAction("w", "Effect = ON_SPRITE1, 0, 5, \"absent\", PLAY_ALWAYS, 0\r\n");
  const int32_t id = Start("w", s);
  Update();
  EXPECT_EQ(Entry().type, EFFECT_PIXELWAVE);
  EXPECT_EQ(s->alpha, 0);  // hidden behind its wave copy
  EXPECT_EQ(L->sprites.count(), 2);
  EXPECT_EQ(RunUntilGone(id), 5);  // stopped at frame 5, released on that step
  EXPECT_EQ(s->alpha, 32);
  EXPECT_EQ(L->sprites.count(), 1);
}

// The effect layer is made on the first start with the sprite layer's scene, place and size and
// added to the scene, which then has two layers; deleting it removes it, and the next start makes
// it again.
TEST_F(ActionPlayerTest, EffectLayerIsMadeOnTheFirstStartAndCanBeDeleted) {
  L->SetPosition(4, 6);
  L->SetSize(200, 100);
  Start("x", nullptr);
  ASSERT_NE(player->effectLayer, nullptr);
  EXPECT_EQ(player->effectLayer->scene, &scene);
  EXPECT_EQ(player->effectLayer->x, 4);
  EXPECT_EQ(player->effectLayer->y, 6);
  EXPECT_EQ(player->effectLayer->w, 200);
  EXPECT_EQ(player->effectLayer->h, 100);
  EXPECT_EQ(scene.layers.count(), 2);
  ActionPlayer_DeleteEffectLayer(player.get());
  EXPECT_EQ(player->effectLayer, nullptr);
  EXPECT_EQ(scene.layers.count(), 1);
  Start("x", nullptr);
  EXPECT_NE(player->effectLayer, nullptr);
}

// ---- paths ----

TEST(EffectPathTest, EndsAreTheFirstAndLastPoints) {
  // n points give 3(n - 1) + 1 controls, since each segment adds two inner controls and its end,
  // so 4 points give 10. Parameters at or below 0 give the first point, and those at or above
  // 65536 give the last.
  const std::vector<EffectPoint> pts = {{10, 20}, {60, -30}, {90, 45}, {130, 0}};
  EffectPath path;
  ASSERT_TRUE(EffectPath_Build(&path, pts.data(), 4));
  EXPECT_EQ(path.controls.size(), 10u);
  EXPECT_EQ(EffectPath_Eval(&path, 0), pts.front());
  EXPECT_EQ(EffectPath_Eval(&path, -5), pts.front());
  EXPECT_EQ(EffectPath_Eval(&path, 65536), pts.back());
  EXPECT_EQ(EffectPath_Eval(&path, 70000), pts.back());
}

TEST(EffectPathTest, ControlPointsUseTheNeighbourTangents) {
  const std::vector<EffectPoint> pts = {{0, 0}, {40, 80}, {100, 0}};
  EffectPath path;
  ASSERT_TRUE(EffectPath_Build(&path, pts.data(), 3));
  // T = ((100 - 0) / 4, (0 - 0) / 4) = (25, 0) for every point.
  const std::vector<EffectPoint> want = {{0, 0}, {15, 80}, {15, 80}, {40, 80}, {65, 80}, {75, 0}, {100, 0}};
  // The second segment runs (40, 80), P1 + T = (65, 80), P2 - T = (75, 0), (100, 0).
  EXPECT_EQ(path.controls, want);
}

TEST(EffectPathTest, StraightPointsStayOnTheirLine) {
  // The points are spaced 40 apart on y = 50; 33 samples, 2048 apart, check that the curve keeps
  // near that line and that x only moves forward, past 120 by at most 1.
  const std::vector<EffectPoint> pts = {{0, 50}, {40, 50}, {80, 50}, {120, 50}};
  EffectPath path;
  ASSERT_TRUE(EffectPath_Build(&path, pts.data(), 4));
  int32_t lastX = -1;
  for (int32_t t = 0; t <= 65536; t += 2048) {
    const EffectPoint p = EffectPath_Eval(&path, t);
    EXPECT_NEAR(p.y, 50, 1) << t;  // the weights, truncated as formed, sum to a little under one
    EXPECT_GE(p.x, lastX) << t;
    EXPECT_LE(p.x, 121) << t;
    lastX = p.x;
  }
}

// With no points, Build fails and Eval gives (0, 0). With one point, every parameter gives that
// point. With two points the path is a straight line, so t = 32768 lands near (45, 15).
TEST(EffectPathTest, FewerThanThreePoints) {
  EffectPath path;
  EXPECT_FALSE(EffectPath_Build(&path, nullptr, 0));
  EXPECT_EQ(EffectPath_Eval(&path, 30000), (EffectPoint{0, 0}));
  const EffectPoint one[] = {{7, -3}};
  ASSERT_TRUE(EffectPath_Build(&path, one, 1));
  for (int32_t t : {0, 100, 32768, 65536}) EXPECT_EQ(EffectPath_Eval(&path, t), one[0]);
  const EffectPoint two[] = {{0, 0}, {90, 30}};
  ASSERT_TRUE(EffectPath_Build(&path, two, 2));
  EXPECT_EQ(EffectPath_Eval(&path, 0), two[0]);
  EXPECT_EQ(EffectPath_Eval(&path, 65536), two[1]);
  for (int32_t t = 4096; t < 65536; t += 4096) {
    const EffectPoint p = EffectPath_Eval(&path, t);
    EXPECT_NEAR(p.x, 3 * p.y, 3) << t;  // on the line y = x / 3
    EXPECT_NEAR(p.x, static_cast<int64_t>(t) * 90 / 65536, 2) << t;
  }
}

}  // namespace
