// The walking state's rules that leave no trace in a short walk: the walk timer with its
// alternating axes, its give-up and the price of a blocked step; the pen's steering
// sectors and the long press; pushing a stuck hero out; and the worn-out message with its
// two answers.
#include <string>
#include <vector>

#include "frame/input.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "walk_talk_fixture.h"

namespace gametest {
namespace {

// The fixture font with a 'v' twice as wide as every other glyph, so a text with a 'v'
// shows wider than one of the same length without.
std::string WideVFontBmp(const std::string& glyphs) {
  std::string cols = ".##.";
  for (char g : glyphs) cols += g == 'v' ? "######." : "###.";
  const int32_t w = static_cast<int32_t>(cols.size()), h = 5;
  const uint32_t row = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  Bytes b;
  b.u8('B').u8('M').u32(54 + row * h).u32(0).u32(54);
  b.u32(40).u32(static_cast<uint32_t>(w)).u32(h).u16(1).u16(24).u32(0).u32(row * h).u32(2835).u32(2835).u32(0).u32(0);
  for (int32_t y = 0; y < h; ++y) {
    for (char c : cols) {
      if (c == '#') b.u8(0xFF).u8(0xFF).u8(0xFF);
      else b.u8(0xFF).u8(0x00).u8(0xFF);
    }
    b.zeros(row - static_cast<uint32_t>(w) * 3);
  }
  return b.text();
}

constexpr int32_t kWaterColumn = 12;  // pixels 384..415 of every row of "Green"

class WalkPinsTest : public WalkTalkTest {
 protected:
  void SetUp() override {
    WalkTalkTest::SetUp();
    saved_ = plat::GetBackend();
    plat::SetBackend(&clock_);
    // "Green" with a column of water (background 2, not walkable) at cell x 12.
    Bytes green;
    for (int32_t y = 0; y < 15; ++y)
      for (int32_t x = 0; x < 20; ++x) {
        if (x == kWaterColumn) green.u8(0x80).u8(2);
        else green.u8(0);
      }
    Bytes b;
    b.u8(0x23).u8(1).u16(1).u8(1).u16(3);
    b.u8(1).str("green").u32(static_cast<uint32_t>(green.b.size())).raw(green.b);
    b.u8(1).str("cellar").u32(25).zeros(25);
    b.u8(1).str("underverworld").u32(45).zeros(45);
    mfs.Add(u"Story/00000100.rgn", b.text());
    mfs.Add(u"tiles/background_1.bmp", SolidBmp(32, 96, 0x2040C0));
    mfs.Add(u"fonts/wide.bmp", WideVFontBmp(kGlyphs));
    mfs.Add(u"fonts/wide.spr", "bmp = \"fonts/wide.bmp\"\nDefFlags = TRANS_COLOR\n");
    mfs.Add(u"fonts/wide.fnt", "Chars = \"fonts/font1.txt\"\nMode = MAGENTA\nCharDist = 1\nSprite = \"fonts/wide.spr\"\n");
    mfs.Add(u"menus/io/message.def",
            "<PAGE NAME=\"MAIN\">\n<TEXT OBJNAME=\"message\" FONT=\"wide\" TITLE=\" \" X=10 Y=10>\n"
            "<EMPTY PAGE=\"*YES\" X=10 Y=100 WIDTH=60 HEIGHT=30>\n"
            "<EMPTY PAGE=\"*NO\" X=100 Y=100 WIDTH=60 HEIGHT=30>\n");
  }
  void TearDown() override {
    WalkTalkTest::TearDown();
    plat::SetBackend(saved_);
  }

  WalkView View() { return WalkingState_View(game); }

  struct Sample {
    int32_t timer, x, y;
  };
  // Steps until the walk target is gone (at most n steps), noting the timer and the
  // hero's position after each step.
  std::vector<Sample> WalkAndRecord(int n) {
    std::vector<Sample> out;
    for (int i = 0; i < n && game->current_state != nullptr; ++i) {
      Step();
      out.push_back({View().walk_timer, hero()->x, hero()->y});
      if (View().walk_x == 0 && View().walk_y == 0) break;
    }
    return out;
  }

  plat::HeadlessBackend clock_{1000};
  plat::Backend* saved_ = nullptr;
};

// For 200 steps both axes walk; then they take turns, y while timer / 500 is even and x
// while it is odd.
TEST_F(WalkPinsTest, AfterTwoHundredStepsTheAxesTakeTurns) {
  StartWalking(350, 8, DIR_LEFT, false);
  hero()->run = 0;  // one straight pixel a step
  Updates(2);
  static_cast<GameState*>(game->current_state)->SetWalkTarget(10, 470);
  const std::vector<Sample> s = WalkAndRecord(800);
  ASSERT_GE(s.size(), 700u);
  auto at = [&](int32_t timer) {
    for (const Sample& v : s)
      if (v.timer == timer) return v;
    ADD_FAILURE() << "no step with timer " << timer;
    return Sample{};
  };
  EXPECT_LT(at(199).x, 350 - 100);  // both axes walked
  EXPECT_GT(at(199).y, 8 + 100);
  EXPECT_EQ(at(205).x, at(495).x);  // y's turn
  EXPECT_GT(at(495).y, at(205).y + 250);
  EXPECT_EQ(at(505).y, at(690).y);  // x's turn
  EXPECT_LT(at(690).x, at(505).x - 150);
}

// A step that the water blocks costs 100 more; once the timer passes 1500 the target is
// given up.
TEST_F(WalkPinsTest, ABlockedWalkGivesUpWhenTheTimerPassesFifteenHundred) {
  StartWalking(330, 200, DIR_RIGHT, false);
  Updates(2);
  static_cast<GameState*>(game->current_state)->SetWalkTarget(600, 200);
  const std::vector<Sample> s = WalkAndRecord(200);
  ASSERT_FALSE(s.empty());
  ASSERT_LT(s.size(), 200u);
  EXPECT_EQ(hero()->x + 16 + 8, 32 * kWaterColumn - 1);  // stopped at the water's edge
  int blocked = 0;
  for (size_t i = 1; i + 1 < s.size(); ++i) {
    if (s[i].x != s[i - 1].x || s[i].x != s.back().x) continue;
    // A blocked step counts 1 and 100 more; a step spent gathering speed only 1.
    const int32_t d = s[i].timer - s[i - 1].timer;
    EXPECT_TRUE(d == 101 || d == 1) << i << ": " << d;
    blocked += d == 101;
  }
  EXPECT_GE(blocked, 10);
  // The target goes on the first step whose count passes 1500 (counted before the step's
  // extra 100).
  ASSERT_GE(s.size(), 3u);
  EXPECT_LE(s[s.size() - 3].timer + 1, 1500);
  EXPECT_GT(s[s.size() - 2].timer + 1, 1500);
  Step();
  EXPECT_EQ(View().walk_timer, 0);
}

// The pen steers by where it is held: left or right of the centre (|uy| < |ux| / 2) far
// along the row; above or below (|ux| < |uy| / 2) far along the column; otherwise toward
// the pen's point, stretched a hundred times past the hero.
TEST_F(WalkPinsTest, ThePenSteersBySectorOfTheScreen) {
  StartWalking(300, 240, DIR_UP, false);
  Updates(3);
  struct Row {
    int32_t x, y;
    char way;  // Right, Left, Up, Down, Point
  } rows[] = {{300, 120, 'R'}, {240, 120, 'R'}, {10, 120, 'L'}, {160, 5, 'U'},   {160, 200, 'D'},
              {189, 171, 'D'}, {192, 171, 'P'}, {288, 168, 'P'}, {300, 200, 'P'}, {20, 10, 'P'}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.x << ", " << r.y);
    const int32_t hx = hero()->x, hy = hero()->y;
    const int32_t sx = game->object_layer->scrollX, sy = game->object_layer->scrollY;
    game->current_state->OnPointer(4, r.x, r.y);
    const WalkView v = View();
    EXPECT_EQ(v.pen_mode, 2);
    int32_t wx = hx, wy = hy;
    switch (r.way) {
      case 'R': wx = 10000; break;
      case 'L': wx = -10000; break;
      case 'U': wy = -10000; break;
      case 'D': wy = 10000; break;
      default:
        wx = (r.x - 16 + sx) * 100 - hx * 99;
        wy = (r.y - 16 + sy) * 100 - hy * 99;
    }
    EXPECT_EQ(v.walk_x, wx);
    EXPECT_EQ(v.walk_y, wy);
    clock_.Advance(500);  // a long press: lifting the pen stops the walk
    game->current_state->OnPointer(5, r.x, r.y);
    EXPECT_EQ(View().pen_mode, 0);
    EXPECT_EQ(View().walk_x, 0);
    EXPECT_EQ(View().walk_y, 0);
    EXPECT_FALSE(View().tap_marker);
  }
}

// While the pen steers the walk timer stands still; a press lifted within 500 ms is a tap.
TEST_F(WalkPinsTest, SteeringKeepsTheTimerStillAndAQuickLiftIsATap) {
  StartWalking(100, 240, DIR_UP, false);
  Updates(3);
  const int32_t x0 = hero()->x;
  game->current_state->OnPointer(4, 300, 120);  // right of the centre
  Updates(60);
  EXPECT_EQ(View().walk_timer, 0);
  EXPECT_GT(hero()->x, x0 + 40);
  clock_.Advance(499);
  const int32_t sx = game->object_layer->scrollX, sy = game->object_layer->scrollY;
  game->current_state->OnPointer(5, 300, 120);
  EXPECT_EQ(View().walk_x, 300 - 16 + sx);
  EXPECT_EQ(View().walk_y, 120 - 16 + sy);
  EXPECT_TRUE(View().tap_marker);
}

// A hero standing where it may not stand is pushed out to the nearest free offset: tried
// at 0, 1, 2, ... pixels right, left, down and up.
TEST_F(WalkPinsTest, AStuckHeroIsPushedToTheNearestFreeOffset) {
  const struct {
    int32_t x;
    int32_t key;
    int32_t want;
  } rows[] = {{370, GAMEKEY_LEFT, 359}, {388, GAMEKEY_RIGHT, 408}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.x);
    StartWalking(r.x, 200, r.key == GAMEKEY_LEFT ? DIR_RIGHT : DIR_LEFT, false);
    Updates(2);
    ASSERT_EQ(hero()->x, r.x);  // nothing moves a hero that is not walking
    game->held_keys = ButtonBit(r.key);
    Updates(1);
    EXPECT_EQ(hero()->x, r.want);
    EXPECT_EQ(hero()->y, 200);
    TearDown();
    SetUp();
  }
}

// The message layer (depth 8654) and the width of its widest picture (the message text).
int32_t MessageTextWidth(GameScreen* game) {
  int32_t widest = -1;
  for (int32_t i = 0; i < game->scene->layers.pairs.count; ++i) {
    if (game->scene->layers.pairs.items[i].key != 8654) continue;
    auto* layer = static_cast<SpriteLayer*>(game->scene->layers.pairs.items[i].item);
    for (int32_t k = 0; k < layer->sprites.count(); ++k) widest = std::max(widest, layer->sprites[k]->frameWidth);
  }
  return widest;
}

TEST_F(WalkPinsTest, WornOutGearIsToldAndItsAnswersLeadToTheSheetOrBack) {
  struct Row {
    uint8_t armour, shield;
    const char* answer;  // the control tapped: "*YES" or "*NO"
  } rows[] = {{1, 0, "*YES"}, {0, 1, "*NO"}, {1, 1, "*NO"}};
  int32_t widths[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(i);
    StartWalking(200, 200, DIR_RIGHT, false);
    RecordingState* inventory = StandIn("Inventory");
    Updates(3);
    hero()->armorWornOut = r.armour;
    hero()->shieldWornOut = r.shield;
    GameScreen_SwitchState(game, "Walking", 0);
    ASSERT_TRUE(View().message_open);
    EXPECT_EQ(View().message_timer, 150);
    EXPECT_EQ(hero()->armorWornOut, 0);
    EXPECT_EQ(hero()->shieldWornOut, 0);
    widths[i] = MessageTextWidth(game);
    Updates(10);
    EXPECT_EQ(View().message_timer, 140);
    const int32_t x = std::string(r.answer) == "*YES" ? 40 : 130;
    game->current_state->OnPointer(4, x, 115);
    game->current_state->OnPointer(5, x, 115);
    if (std::string(r.answer) == "*YES") {
      EXPECT_EQ(StateName(), "Inventory");
      EXPECT_EQ(inventory->entered_with, 1);
    } else {
      EXPECT_EQ(StateName(), "Walking");
      EXPECT_FALSE(View().message_open);
    }
    TearDown();
    SetUp();
  }
  // "Your vest has worn out." shows wider than "Your gear has worn out." by its 'v'.
  EXPECT_EQ(widths[0], widths[1] + 3);
  EXPECT_EQ(widths[2], widths[0]);
}

// The keys answer too: the first key-down focuses the first answer, the next takes it.
TEST_F(WalkPinsTest, TheKeysTakeTheFirstAnswerOfTheWornOutMessage) {
  mfs.Add(u"menus/io/message.def",
          "<PAGE NAME=\"MAIN\">\n<TEXT OBJNAME=\"message\" TITLE=\" \" X=10 Y=10>\n"
          "<BUTTON OBJNAME=\"YES\" TITLE=\"yes\" PAGE=\"*YES\" X=10 Y=100>\n"
          "<BUTTON OBJNAME=\"NO\" TITLE=\"no\" PAGE=\"*NO\" X=100 Y=100>\n");
  StartWalking(200, 200, DIR_RIGHT, false);
  RecordingState* inventory = StandIn("Inventory");
  Updates(3);
  hero()->shieldWornOut = 1;
  GameScreen_SwitchState(game, "Walking", 0);
  ASSERT_TRUE(View().message_open);
  game->current_state->OnKey(1, GAMEKEY_RETURN, 0);
  EXPECT_EQ(StateName(), "Walking");
  game->current_state->OnKey(1, GAMEKEY_RETURN, 0);
  EXPECT_EQ(StateName(), "Inventory");
  EXPECT_EQ(inventory->entered_with, 1);
}

}  // namespace
}  // namespace gametest
