// Where the conversation balloon and its tail go for a point anywhere on the screen, and
// how each kind of story text places its page in its own box.
#include <algorithm>
#include <string>

#include "game/talk_text.h"
#include "gfx/imagecache.h"
#include "walk_talk_fixture.h"

namespace gametest {
namespace {

// The balloon "talk/talkbg.spr" of the fixture is 224 x 150 on a 320 x 240 screen.
TEST_F(WalkTalkTest, TheBalloonFollowsTheSpeakersPointOnTheScreen) {
  struct Row {
    int32_t hero_x, hero_y, dir;
    char side;  // the horizontal rule the point falls under: Left, Centre, Right
    bool upper;
  } rows[] = {
      {20, 20, DIR_DOWN, 'L', true},   {0, 0, DIR_UP, 'L', true},       {140, 40, DIR_DOWN, 'C', true},
      {300, 440, DIR_DOWN, 'C', false}, {600, 300, DIR_RIGHT, 'R', true}, {620, 30, DIR_RIGHT, 'R', true},
      {620, 440, DIR_DOWN, 'R', false},
      {40, 400, DIR_LEFT, 'L', false},  {60, 20, DIR_DOWN, 'L', true},    {50, 420, DIR_DOWN, 'L', false},
  };
  // Right of the centre the left edge is always held at W - w - 10: the point lies beyond
  // centre + w - 25 there, so sx + centre - w + 25 exceeds W - w.
  const int32_t w = 224, h = 150, W = 320, H = 240, centre = (W - w) / 2;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.hero_x << ", " << r.hero_y);
    StartWalking(r.hero_x, r.hero_y, r.dir, false);
    Talk(75);  // the porter has no instance: the point is one cell in front of the hero
    ASSERT_EQ(StateName(), "Talking");
    const int32_t dx = r.dir == DIR_LEFT ? -1 : r.dir == DIR_RIGHT ? 1 : 0;
    const int32_t dy = r.dir == DIR_UP ? -1 : r.dir == DIR_DOWN ? 1 : 0;
    const int32_t sx = r.hero_x + 32 * dx - game->ground_layer->scrollX;
    const int32_t sy = r.hero_y + 32 * dy - game->ground_layer->scrollY;
    ASSERT_EQ(sy < H / 2, r.upper);
    ASSERT_EQ(sx < centre + 25 ? 'L' : sx > centre + w - 25 ? 'R' : 'C', r.side);
    int32_t top = r.upper ? std::max(0, std::min(H - h + 35, sy + 50)) : std::max(43, sy - h + 25);
    int32_t left = r.side == 'L' ? std::max(10, sx - 25)
                   : r.side == 'R' ? std::min(W - w - 10, sx + centre - w + 25)
                                   : centre;
    const int32_t tail = std::clamp(sx - left, 25, w - 25);
    const TalkView v = TalkingState_View(game);
    EXPECT_EQ(v.balloon_left, left);
    EXPECT_EQ(v.balloon_top, top);
    EXPECT_EQ(v.tail_x, tail + 10);
    EXPECT_EQ(v.tail_y, r.upper ? 32 : 166);
    EXPECT_EQ(v.layer_x, left);
    EXPECT_EQ(v.layer_y, top > 44 ? top - 44 : top);
    TearDown();
    SetUp();
  }
}

// The layer of the story box (depth 5000) and its background (depth 0) and page (1).
struct StoryBox {
  Sprite* background = nullptr;
  Sprite* page = nullptr;
};
StoryBox FindStoryBox(GameScreen* game) {
  StoryBox box;
  for (int32_t i = 0; i < game->scene->layers.pairs.count; ++i) {
    if (game->scene->layers.pairs.items[i].key != 5000) continue;
    auto* layer = static_cast<SpriteLayer*>(game->scene->layers.pairs.items[i].item);
    for (int32_t k = 0; k < layer->sprites.count(); ++k) {
      if (layer->sprites.pairs.items[k].key == 0) box.background = layer->sprites[k];
      if (layer->sprites.pairs.items[k].key == 1) box.page = layer->sprites[k];
    }
  }
  return box;
}

TEST_F(WalkTalkTest, EachStoryKindPlacesItsPageInItsOwnBox) {
  struct Row {
    const char* text;
    const char16_t* background;
    int32_t top, bottom, left, right;
    bool centred;
  } rows[] = {
      {"#Bthe book", u"talk/bookbg.spr", 22, 30, 30, 20, false},
      {"#Ta thought", u"talk/thoughtbg.spr", 13, 14, 27, 25, true},
      {"a story", u"talk/storybg.spr", 20, 20, 20, 20, false},
      {"#Sa mini", u"talk/minibg.spr", 10, 10, 10, 10, true},
      {"#Cthe computer", u"talk/compbg.spr", 22, 30, 30, 20, true},
      {"#Mthe main", u"talk/mainbg.spr", 22, 30, 30, 20, true},
  };
  StartWalking();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    GameScreen_SwitchState(game, "Story", reinterpret_cast<intptr_t>(r.text));
    ASSERT_EQ(StateName(), "Story");
    const StoryBox box = FindStoryBox(game);
    ASSERT_NE(box.background, nullptr);
    ASSERT_NE(box.page, nullptr);
    const CacheEntry* e = SpriteDefCache_EntryOf(g_spriteDefCache, box.background->def);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->name, nullptr);
    EXPECT_EQ(std::u16string(e->name), r.background);
    const Sprite* bg = box.background;
    EXPECT_EQ(bg->x, (game->scene->w - bg->frameWidth) / 2);  // centred in the layer
    EXPECT_EQ(bg->y, (game->scene->h - bg->frameHeight) / 2);
    int32_t x = bg->x + r.left, y = bg->y + r.top;
    if (r.centred) {
      x += (bg->frameWidth - r.left - r.right - box.page->frameWidth) / 2;
      y += (bg->frameHeight - r.top - r.bottom - box.page->frameHeight) / 2;
    }
    EXPECT_EQ(box.page->x, x);
    EXPECT_EQ(box.page->y, y);
    game->current_state->OnKey(1, 8, 0);  // the only page: closes
    for (int i = 0; i < 60 && StateName() == "Story"; ++i) game->current_state->Animate();
    ASSERT_EQ(StateName(), "Walking");
  }
}

// The page is wrapped (at a CR put in for the blank) to the box's width inside its left
// and right margins.
TEST_F(WalkTalkTest, AStoryPageWrapsInsideItsMargins) {
  StartWalking();
  // The mini box is 120 wide with margins of 10: 100 pixels, 25 characters of 4 pixels.
  std::string text = "#S";
  for (int i = 0; i < 6; ++i) text += "abcd ";  // 30 characters with the blanks
  GameScreen_SwitchState(game, "Story", reinterpret_cast<intptr_t>(text.c_str()));
  ASSERT_EQ(StateName(), "Story");
  EXPECT_EQ(StoryState_View(game).page, "abcd abcd abcd abcd abcd\rabcd ");
  const StoryBox box = FindStoryBox(game);
  ASSERT_NE(box.page, nullptr);
  EXPECT_LE(box.page->frameWidth, 100);
}

}  // namespace
}  // namespace gametest
