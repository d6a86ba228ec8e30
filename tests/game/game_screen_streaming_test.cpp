// Map blocks streamed around the camera and the camera's follow rules, on the small story.
#include <algorithm>

#include "game_screen_fixture.h"
#include "world/actors.h"
#include "world/hero.h"

namespace gametest {
namespace {

// "Green" 20 x 15 cells = 640 x 480 pixels: block columns 0..3, rows 0..2.
std::vector<std::pair<int32_t, int32_t>> Built(GameScreen* game, bool objects) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (int32_t row = 0; row < kBlockGridSide; ++row)
    for (int32_t col = 0; col < kBlockGridSide; ++col)
      if (objects ? game->blocks.Objects(col, row) != nullptr : game->blocks.Ground(col, row) != nullptr)
        out.push_back({col, row});
  return out;
}

class StreamingTest : public GameScreenTest {
 protected:
  void Walk(uint32_t level_uid) {
    Start();
    GameScreen_Teleport(game, level_uid, 64, 64, 30);
    GameScreen_SwitchState(game, "Walking", 0);
    GameScreen_UnloadAllMapBlocks(game);
  }
};

TEST_F(StreamingTest, ACornerPointIsClampedSoTheViewIsCovered) {
  Walk(kGreen);
  GameScreen_StreamMapBlocks(game, 0, 0, 0, 0);
  // Clamped to (160, 120): columns 0 .. (160 + 160 + 170) / 160 = 3 (exclusive), rows 0 .. 2.
  const std::vector<std::pair<int32_t, int32_t>> want = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
  auto sorted = [](std::vector<std::pair<int32_t, int32_t>> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(Built(game, false)), sorted(want));
  EXPECT_EQ(sorted(Built(game, true)), sorted(want));
  EXPECT_EQ(game->stream_col0, 0);
  EXPECT_EQ(game->stream_row0, 0);
  EXPECT_EQ(game->stream_col1, 3);
  EXPECT_EQ(game->stream_row1, 2);
  // The ground sprite of block (1, 1) lies at its pixel origin.
  EXPECT_EQ(game->blocks.Ground(1, 1)->x, 160);
  EXPECT_EQ(game->blocks.Ground(1, 1)->y, 160);
}

TEST_F(StreamingTest, TheSameWindowBuildsNothingUnlessForced) {
  Walk(kGreen);
  GameScreen_StreamMapBlocks(game, 300, 200, 0, 0);
  const auto first = Built(game, false);
  ASSERT_FALSE(first.empty());
  const int32_t c0 = game->stream_col0, r0 = game->stream_row0, c1 = game->stream_col1, r1 = game->stream_row1;
  GameScreen_UnloadAllMapBlocks(game);
  EXPECT_EQ(game->stream_col0, kNoWindow);
  // Keep the window as stored: the same point then finds nothing to do.
  game->stream_col0 = c0;
  game->stream_row0 = r0;
  game->stream_col1 = c1;
  game->stream_row1 = r1;
  GameScreen_StreamMapBlocks(game, 300, 200, 0, 0);
  EXPECT_TRUE(Built(game, false).empty());
  GameScreen_StreamMapBlocks(game, 300, 200, 0, 1);  // forced
  EXPECT_EQ(Built(game, false), first);
}

TEST_F(StreamingTest, IncrementalPassesAddOnePartEachAndStoreTheWindowLast) {
  Walk(kGreen);
  size_t parts = 0;
  int passes = 0;
  while (game->stream_col0 == kNoWindow && passes < 100) {
    GameScreen_StreamMapBlocks(game, 320, 240, 1, 0);
    const size_t now = Built(game, false).size() + Built(game, true).size();
    if (game->stream_col0 == kNoWindow) {
      EXPECT_EQ(now, parts + 1) << passes;
    }
    parts = now;
    ++passes;
  }
  // Half window 192 x 152 around (320, 240): columns 0 .. 4, rows 0 .. 3 on a 4 x 3 level.
  EXPECT_EQ(Built(game, false).size(), 12u);
  EXPECT_EQ(Built(game, true).size(), 12u);
  EXPECT_EQ(passes, 25);  // 24 parts, then the pass that stores the window
}

TEST_F(StreamingTest, NothingIsBuiltBeyondTheLevel) {
  Walk(kCellar);  // 5 x 5 cells: one block
  GameScreen_StreamMapBlocks(game, 80, 80, 0, 1);
  EXPECT_EQ(Built(game, false), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}}));
  EXPECT_EQ(Built(game, true), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}}));
}

TEST_F(StreamingTest, NothingHappensInTheMenuOrInventoryOrWithoutAState) {
  Walk(kGreen);
  for (const char* name : {"Menu", "Inventory"}) {
    GameScreen_SwitchState(game, name, 0);
    GameScreen_StreamMapBlocks(game, 300, 200, 0, 1);
    EXPECT_TRUE(Built(game, false).empty()) << name;
  }
  game->current_state->Leave();
  game->current_state = nullptr;
  GameScreen_StreamMapBlocks(game, 300, 200, 0, 1);
  EXPECT_TRUE(Built(game, false).empty());
}

TEST_F(StreamingTest, FarBlocksAreDroppedByTheKeepDistances) {
  Start();
  // A level of 250 x 250 cells: blocks far from the point are unloaded.
  MS_MAPLEVEL* big = level(kGreen);
  big->SizeX = big->SizeY = 250;
  big->cells.assign(250u * 250u, MapCell{});
  GameScreen_SwitchState(game, "Walking", 0);
  GameScreen_UnloadAllMapBlocks(game);
  GameScreen_StreamMapBlocks(game, 800, 800, 0, 1);  // blocks around column / row 5
  EXPECT_NE(game->blocks.Ground(5, 5), nullptr);
  GameScreen_StreamMapBlocks(game, 800 + 160 * 5, 800, 0, 1);  // centre column 10
  // Column 4 lies 6 from the centre: its ground and objects go; column 5 (5 away) keeps its
  // ground but loses its objects.
  EXPECT_EQ(game->blocks.Ground(4, 5), nullptr);
  EXPECT_EQ(game->blocks.Objects(4, 5), nullptr);
  EXPECT_NE(game->blocks.Ground(5, 5), nullptr);
  EXPECT_EQ(game->blocks.Objects(5, 5), nullptr);
  EXPECT_NE(game->blocks.Objects(10, 5), nullptr);
  // Nothing outside the 50 x 50 grid, even at the level's far corner.
  GameScreen_StreamMapBlocks(game, 250 * 32, 250 * 32, 0, 1);
  EXPECT_NE(game->blocks.Ground(49, 49), nullptr);
  EXPECT_EQ(game->blocks.Ground(50, 49), nullptr);
}

TEST_F(StreamingTest, ViewOriginTable) {
  Start();
  struct Case {
    uint32_t level;
    int32_t x, y, ox, oy;
  };
  const Case cases[] = {
      {kUnder, 0, 0, -8, -19},     {kUnder, 1000, 1000, -8, -19}, {kUnder, 200, 100, -8, -19},  // 9 x 5
      {kGreen, 0, 0, -8, -19},     {kGreen, 300, 200, 144, 98},   {kGreen, 5000, 5000, 328, 275},
      {kGreen, 156, 102, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level * 100000 + c.x);
    GameScreen_Teleport(game, c.level, 64, 64, 30);
    int32_t ox = 0, oy = 0;
    GameScreen_ViewOrigin(game, c.x, c.y, &ox, &oy);
    EXPECT_EQ(ox, c.ox);
    EXPECT_EQ(oy, c.oy);
  }
}

TEST_F(StreamingTest, APanTargetIsReachedAtThreePixelsAFrameAndTheCameraComesBack) {
  Walk(kGreen);
  MapHero* h = hero();
  Actors_SetHeroPosition(h, 100, 100);
  game->camera_countdown = 0;
  GameScreen_StepCamera(game);
  EXPECT_EQ(game->camera_x, 100);
  EXPECT_EQ(game->camera_y, 100);

  // A script pans to (130, 100) while its actions are still queued.
  M_ACTION wait;
  wait.sActionType = 522;
  GameScreen_QueueAction(game, &wait);
  game->SetPanTarget(130, 100);
  GameScreen_StepCamera(game);
  EXPECT_EQ(game->camera_on_walker, 1);
  EXPECT_EQ(game->camera_x, 103);
  for (int i = 0; i < 9; ++i) GameScreen_StepCamera(game);
  EXPECT_EQ(game->camera_x, 130);
  GameScreen_StepCamera(game);  // no move: the camera sticks
  EXPECT_EQ(game->camera_countdown, 0);

  // The queue empties: the pan target clears and the camera returns the same way.
  GameScreen_DequeueAction(game);
  GameScreen_StepCamera(game);
  EXPECT_EQ(game->pan_x, 0);
  EXPECT_EQ(game->camera_on_walker, 0);
  EXPECT_EQ(game->camera_x, 127);
  for (int i = 0; i < 20; ++i) GameScreen_StepCamera(game);
  EXPECT_EQ(game->camera_x, 100);
}

// A pan target on column 0 (x = 0) is cleared like any other when the queue empties.
TEST_F(StreamingTest, APanTargetWithOneZeroCoordinateStillClears) {
  Walk(kGreen);
  Actors_SetHeroPosition(hero(), 100, 100);
  game->SetPanTarget(0, 200);
  GameScreen_StepCamera(game);
  EXPECT_EQ(game->pan_x, 0);
  EXPECT_EQ(game->pan_y, 0);
  EXPECT_EQ(game->camera_on_walker, 0);
}

TEST_F(StreamingTest, AHiddenMapKeepsTheCameraStill) {
  Walk(kGreen);
  game->camera_x = 5;
  game->map_hidden = 1;
  Actors_SetHeroPosition(hero(), 300, 300);
  GameScreen_StepCamera(game);
  game->PreDraw();
  EXPECT_EQ(game->camera_x, 5);
  EXPECT_TRUE(Built(game, false).empty());
}

TEST_F(StreamingTest, PreDrawScrollsTheMapLayersToTheViewOrigin) {
  Walk(kGreen);
  Actors_SetHeroPosition(hero(), 300, 200);
  game->camera_countdown = 0;
  game->PreDraw();
  EXPECT_EQ(game->ground_layer->scrollX, 144);
  EXPECT_EQ(game->ground_layer->scrollY, 98);
  EXPECT_EQ(game->object_layer->scrollX, 144);
  EXPECT_FALSE(Built(game, false).empty());
}

// With graphics quality on and memory to spare, a view reset builds the blocks around the
// hero at once; otherwise it only drops them and leaves the building to the next frames.
TEST_F(StreamingTest, ResetViewPreloadsAroundTheHeroWhenItMay) {
  Walk(kGreen);
  Actors_SetHeroPosition(hero(), 300, 200);
  struct Case {
    int32_t quality;
    uint64_t free_mb;
    bool built;
  };
  for (Case c : {Case{1, 64, true}, Case{0, 64, false}, Case{1, 8, false}}) {
    SCOPED_TRACE(c.quality * 100 + static_cast<int>(c.free_mb));
    world()->GfxQuality = c.quality;
    plat::SetAvailablePhysicalMemory(c.free_mb << 20);
    GameScreen_ResetView(game, 1);
    EXPECT_EQ(game->stream_all_next, 1);
    EXPECT_EQ(game->blocks.Ground(1, 1) != nullptr, c.built);
    EXPECT_EQ(game->blocks.Objects(1, 1) != nullptr, c.built);
  }
  GameScreen_ResetView(game, 0);
  EXPECT_TRUE(Built(game, false).empty());
}

}  // namespace
}  // namespace gametest
