// Scripts with extreme and odd values: every effect type and the action reader take
// them without a crash, an overrun or a fight that never ends.
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "effect_fixture.h"

namespace {

// Each effect type name is fed to the script reader; the outer loop of EveryTypeTakesOddValues
// runs all 19 of them per round, so each round builds 19 scripts.
const char* const kTypes[] = {"PARTICLESYS", "PIXELWAVE",  "PIXELAURA",     "DRAGONFLY",    "ANIMTRAIL",
                              "COLORCHANGER", "RESIZESPRITE", "DIZZY",      "EARTHSHAKE",   "SNAKE",
                              "GHOST",        "MOVE",       "SPECIALEFFECT", "LIGHTNING",    "LENSFLAIR",
                              "CIRCLEPATH",   "SNAKEX",     "PARTICLESYSX", "PARTICLESYSX2"};

// Every numeric key any type reads.
const char* const kKeys[] = {
    "Animate", "ChgAlpha", "S", "GX", "GY", "TTL", "SpawnCount", "P1", "P2", "P3", "Speed", "Collect",
    "CollectdistX", "CollectdistY", "Collectspeed", "Collectdir", "AlphaSpeed", "From1point", "NoSquare", "Bottom",
    "BottomOrientation", "Nsteps", "Move", "PIX_WAVE_MAX", "PIX_WAVE_FREQ", "PIX_WAVE_SPEED", "REPEAT",
    "ALPHA_CHG", "ZOOM_CHG", "RED", "GREEN", "BLUE", "SHRINK", "COLORIZE", "ALPHASPEED", "ZOOM_MAX", "StartAlpha",
    "Paint", "Mode", "Steps", "Color", "Num", "Maxdist", "Alpha", "Phase", "ShakeSize", "Count", "MinRad1",
    "MinRad2", "MaxRad1", "MaxRad2", "FollowUp", "ox", "oy", "dx", "dy", "AlphaChg", "DegStep", "RadStep", "Endall",
    "OrigoStepX", "OrigoStepY", "OrigoSpeedX", "OrigoSpeedY", "DivSpeedX", "DivSpeedY", "DivStepX", "DivStepY",
    "DivMaxX", "DivMaxY", "DivX", "DivY", "StartAll", "turnbackx", "turnbacky", "HIDEORIGINAL", "SPRITEPHASE",
    "WAVE", "INSTANT", "MOVE", "MoveSpeed", "AlphaStep", "ZoomMax", "ZoomStep", "MAXDX", "posx", "posy", "repeat",
    "maxpause", "Maxstep", "radchgspeed", "divy"};

// Gives both tests two sprites from the same file and one seeded generator that all the random
// scripts, timings and targets draw from.
struct EffectFuzzTest : ActionFixture {
  // A fixed seed makes each run build the same scripts, so a failure repeats.
  std::mt19937 rng{20261216};
  Sprite* a = nullptr;
  Sprite* b = nullptr;
  void SetUp() override {
    ActionFixture::SetUp();
    // The three-frame effect sprite carries an "Anim" animation so that Animation lines have
    // something to play.
    AddSolidSpriteFile("fx\\one", 12, 9, 3, {"\"Anim\", 0, \"ABC\", \"\", \"\""});
    // Each of these extra sprite files is added up front so that a type that loads one of these
    // paths finds it.
    for (const char* s : {"combat\\fej", "gfx\\light1", "gfx\\light2", "gfx\\light", "gfx\\flair1", "gfx\\flair2",
                          "gfx\\flair3", "gfx\\rainbow"})
      AddSolidSpriteFile(s, 5, 7);
    a = AddSprite("fx\\one", 50, 120, 10);
    b = AddSprite("fx\\one", 230, 110, 10);
  }
  // Half the draws come from the extreme table; the rest are uniform in -100..99, as rng() % 200
  // gives 0..199 before 100 is subtracted.
  int32_t Value() {
    static const int32_t kOdd[] = {INT_MIN, INT_MAX, -1, 0, 1, 2, 3, 31, 32, 360, 1024, 65536, -65536, 100000};
    if (rng() % 2) return kOdd[rng() % std::size(kOdd)];
    return static_cast<int32_t>(rng() % 200) - 100;
  }
  std::string Script(const char* type) {
    std::string body = std::string("Type = ") + type + "\r\nSprite = \"fx\\\\one.spr\"\r\n";
    // Each key is written with a chance of one in three, so most scripts carry about a third of
    // the keys, each with its own odd value.
    for (const char* k : kKeys)
      if (rng() % 3 == 0) body += std::string(k) + " = " + std::to_string(Value()) + "\r\n";
    // Zero to five Place points, each coordinate drawn from Value().
    const int places = static_cast<int>(rng() % 6);
    for (int i = 0; i < places; ++i) body += "Place = " + std::to_string(Value()) + ", " + std::to_string(Value()) + "\r\n";
    return body;
  }
};

TEST_F(EffectFuzzTest, EveryTypeTakesOddValues) {
  // 12 rounds over all 19 types gives 228 scripts in total.
  for (int round = 0; round < 12; ++round) {
    for (const char* type : kTypes) {
      SCOPED_TRACE(std::string(type) + " round " + std::to_string(round));
      AddEffect("f", Script(type));
      // The start frame falls in -3..4 and the duration in -4..35, so negative and zero durations
      // are both reached.
      const int32_t start = static_cast<int32_t>(rng() % 8) - 3;
      const int32_t duration = static_cast<int32_t>(rng() % 40) - 4;
      // The target slot is drawn from 0..2, and the final flag is 0 or 1.
      AddAction("act", "Effect = " + std::to_string(rng() % 3) + ", " + std::to_string(start) + ", " +
                           std::to_string(duration) + ", \"f\", PLAY_ALWAYS, " + std::to_string(rng() % 2) + "\r\n");
      Start("act", a, b, PLAY_SMALLDAMAGE, Value(), Value());
      // At most 60 updates are run; the loop leaves early once the player holds no actions.
      for (int n = 0; n < 60 && !player->actions.empty(); ++n) Update();
      // Whatever is still running is removed, so the checks below test the clean-up path as well
      // as a natural end.
      ActionPlayer_RemoveActions(player.get());
      // Only the two fixture sprites may remain, which shows that every copy an effect made was
      // freed.
      EXPECT_EQ(L->sprites.count(), 2);
      EXPECT_EQ(EffectLayerCount(), 0);
      // An effect may leave alpha, position or animation changed, so these are reset and each type
      // starts from the same sprites.
      a->alpha = b->alpha = 32;
      Sprite_SetPos(a, 50, 120, 10);
      Sprite_SetPos(b, 230, 110, 10);
      a->animation = b->animation = -1;
    }
  }
}

TEST_F(EffectFuzzTest, OddActionLinesStillEnd) {
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    // Builds an action from zero to seven random Effect, Animation or Sound lines after a random
    // ShowResult.
    std::string body = "ShowResult = " + std::to_string(Value()) + "\r\n";
    const int lines = static_cast<int>(rng() % 8);
    for (int i = 0; i < lines; ++i) {
      switch (rng() % 3) {
        case 0:
          // The file name is one of two fixed strings, and every other field is drawn from Value()
          // or a small range.
          body += "Effect = " + std::to_string(Value()) + ", " + std::to_string(static_cast<int>(rng() % 20) - 5) +
                  ", " + std::to_string(Value()) + ", \"" + (rng() % 2 ? "..\\\\f" : "nofile") + "\", " +
                  std::to_string(Value()) + ", " + std::to_string(Value()) + "\r\n";
          break;
        case 1:
          body += "Animation = " + std::to_string(Value()) + ", " + std::to_string(static_cast<int>(rng() % 20) - 5) +
                  ", \"Anim\", " + std::to_string(Value()) + "\r\n";
          break;
        default:
          body += "Sound = " + std::to_string(static_cast<int>(rng() % 20) - 5) + ", " + std::to_string(Value()) +
                  ", \"x.wav\", " + std::to_string(Value()) + "\r\n";
          break;
      }
    }
    body += "Sound = 3, 1\r\nEffect\r\nAnimation = ,,,\r\n";  // short and empty lines
    AddAction("odd", body);
    // Half the time there is no second sprite, and the flags value is drawn from 0..15.
    const int32_t id = Start("odd", a, rng() % 2 ? b : nullptr, static_cast<int32_t>(rng() % 16));
    // Missing effects files give pixel waves that end at their stop, or the watchdog ends them.
    EXPECT_GT(RunUntilGone(id, kActionLatestScheduledFrame + kActionWatchdogFrames + 1), 0);
    // Effects may leave the sprites' alpha changed, so it is reset before the next round.
    a->alpha = b->alpha = 32;
  }
}

}  // namespace
