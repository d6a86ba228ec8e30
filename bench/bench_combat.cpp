// The busiest fight frame on the demo data: both combat sprites animating, the hero's
// strike with its particle sparks, colour flash and shaking field played over and over,
// and rain over the fight; the frame memcpy of bench_game.cpp runs in the same program.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "bench/bench_demo_game.h"
#include "core/filesystem.h"
#include "frame/screen.h"
#include "frame/shell.h"
#include "game/action_player.h"
#include "game/combat_state.h"
#include "game/game_screen.h"
#include "game/weather.h"
#include "gfx/imagecache.h"
#include "gfx/scene.h"
#include "gfx/sprite.h"
#include "platform/files.h"
#include "platform/services.h"
#include "story/story_world.h"
#include "world/gfxlists.h"
#include "world/hero.h"
#include "world/region.h"

namespace {

// With the graphics lists of "gfx.ini" (the combat backgrounds among them), as start-up
// loads them.
StoryWorld* CreateFightWorld() {
  auto* world = new StoryWorld(0, RegionWorldModel());
  LoadGfxIni(world);
  return world;
}

constexpr uint32_t kCrow = 0x200;

struct Fight : bench::DemoGame {
  CombatState* combat = nullptr;

  Fight() : DemoGame("granary_bench_combat", CreateFightWorld) {
    if (game == nullptr) return;
    StoryWorld* world = manager->world;
    MapHero* hero = GameScreen_Hero(game);
    M_MONSTER* record = StoryWorld_FindMonsterByUid(world, kCrow);
    if (hero == nullptr || record == nullptr || world->model == nullptr || world->currentLevel == nullptr) return;
    hero->character = 1;
    hero->nHth = hero->nHthMax = 30000;
    world->CombatHelp = 1;
    int32_t rain = 0;
    for (int32_t k = 1; k <= 9 && rain == 0; ++k)
      if (Weather_SpritesOf(k) == WeatherSprites::Rain) rain = k;
    GameScreen_SetWeather(game, static_cast<uint32_t>(rain));
    WorldObject* monster = world->model->PlaceMonster(*world, record, world->currentLevel, 64, 64);
    if (monster == nullptr) return;
    static_cast<MapMonster*>(monster)->nHth = 30000;
    GameScreen_SwitchState(game, "Combat2", reinterpret_cast<intptr_t>(monster));
    combat = dynamic_cast<CombatState*>(game->current_state);
  }
  // Keeps the strike and both sprites' animations going, then runs and draws a frame as
  // the shell does.
  void Frame() {
    ActionPlayer* player = game->action_player;
    if (player != nullptr && player->actions.empty()) {
      Sprite* enemy = combat->enemy_sprite;
      ActionPlayer_StartAction(player, "slash", combat->fight_layer, combat->hero_sprite, enemy, PLAY_BIGDAMAGE,
                               enemy != nullptr ? enemy->x + 32 : 0, enemy != nullptr ? enemy->y : 0);
    }
    if (combat->enemy_sprite != nullptr && combat->enemy_sprite->animation < 0)
      Sprite_PlayAnimation(combat->enemy_sprite, "idle");
    if (combat->hero_sprite != nullptr && combat->hero_sprite->animation < 0)
      Sprite_PlayAnimation(combat->hero_sprite, "Win");
    combat->hero_hp = combat->enemy_hp = 30000.0f;
    // An update step and an animation step of the screen and its state, as the shell runs them.
    game->Update();
    combat->Update();
    game->Animate();
    combat->Animate();
    game->PreDraw();
    Screen_RenderScenes(game, frame.data(), 640, 320, 240);
    Screen_ClearDirty(game);
  }
};

void BM_BusiestCombatFrame(benchmark::State& state) {
  Fight f;
  if (f.combat == nullptr) {
    state.SkipWithError("no demo data or no fight");
    return;
  }
  // Into the strike's busiest part before timing.
  for (int i = 0; i < 8; ++i) f.Frame();
  for (auto _ : state) {
    f.Frame();
    benchmark::DoNotOptimize(f.frame.data());
  }
}
BENCHMARK(BM_BusiestCombatFrame);

}  // namespace
