// The game screen on the demo data: a walking frame on the busiest demo level with the
// camera scrolling (camera step, map-block streaming, weather and the render of every
// layer), the build of one new column of map blocks, and a memcpy of one 320 x 240 frame in
// the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/bench_demo_game.h"
#include "core/filesystem.h"
#include "frame/screen.h"
#include "frame/shell.h"
#include "game/game_screen.h"
#include "game/world_adapter.h"
#include "gfx/imagecache.h"
#include "gfx/scene.h"
#include "platform/files.h"
#include "platform/services.h"
#include "story/story_world.h"
#include "world/region.h"

namespace {

StoryWorld* CreateWorld() { return new StoryWorld(0, RegionWorldModel()); }

// The game screen entered on a copy of the demo folder, walking on "Green" (20 x 15 cells,
// trees, walls, objects and an animated well) under rain.
struct Game : bench::DemoGame {
  bool ok = false;

  Game() : DemoGame("granary_bench_game", CreateWorld) {
    if (game == nullptr) return;
    GameScreen_SetWeather(game, 2);
    ok = game->current_state != nullptr && game->loaded_level != nullptr;
  }
  // One frame as the shell draws it: update and animation steps, camera and streaming,
  // the render of the dirty parts.
  void Frame() {
    game->Update();
    game->Animate();
    game->PreDraw();
    Screen_RenderScenes(game, frame.data(), 640, 320, 240);
    Screen_ClearDirty(game);
  }
};

void BM_GameFrameMemcpy(benchmark::State& state) {
  std::vector<uint16_t> src(320 * 240, 0x1234), dst(320 * 240);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size() * 2);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_GameFrameMemcpy);

// The hero walks two pixels a frame across the level and back, the camera following.
void BM_WalkingFrameScrolling(benchmark::State& state) {
  Game g;
  if (!g.ok) {
    state.SkipWithError("no demo data");
    return;
  }
  MapHero* hero = GameScreen_Hero(g.game);
  const int32_t y = Actors_HeroY(hero);
  int32_t x = 32, dx = 2;
  Actors_SetHeroPosition(hero, x, y);
  for (auto _ : state) {
    x += dx;
    if (x >= 18 * 32 || x <= 32) dx = -dx;
    Actors_SetHeroPosition(hero, x, y);
    g.Frame();
    benchmark::DoNotOptimize(g.frame.data());
  }
}
BENCHMARK(BM_WalkingFrameScrolling);

// One column of map blocks (every row of the level) comes into the window: the camera
// moves 160 pixels right and one whole pass builds what is new.
void BM_StreamOneBlockColumn(benchmark::State& state) {
  Game g;
  if (!g.ok) {
    state.SkipWithError("no demo data");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    GameScreen_UnloadAllMapBlocks(g.game);
    GameScreen_StreamMapBlocks(g.game, 160, 240, 0, 1);
    state.ResumeTiming();
    GameScreen_StreamMapBlocks(g.game, 320, 240, 0, 1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StreamOneBlockColumn);

}  // namespace
