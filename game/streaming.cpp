// Map blocks streamed around the camera, and the camera following the hero, a scripted
// walker or a script's pan target.
#include <algorithm>
#include <cstdlib>

#include "game/game_screen.h"
#include "game/world_adapter.h"
#include "gfx/spritelayer.h"
#include "world/region.h"

namespace {

// The level loaded into the screen wins over the world's current level, so streaming and view
// clamping follow the level whose blocks were built.
MS_MAPLEVEL* StreamedLevel(GameScreen* game) {
  return game->loaded_level != nullptr ? game->loaded_level : GameScreen_CurrentLevel(game);
}

}  // namespace

// Clamps the view's top-left so the view stays inside the map, with a small allowance past the top
// and left edges. For a 20x15-tile level (640x480 px), x = 100 gives min(-56, 328) = -56, then
// max(-56, -8) = -8; y = 400 gives min(298, 275) = 275. Without a level both sizes are 0, so the
// upper bound is below the floor and the result is always (-8, -19).
void GameScreen_ViewOrigin(GameScreen* game, int32_t x, int32_t y, int32_t* ox, int32_t* oy) {
  MS_MAPLEVEL* level = StreamedLevel(game);
  const int32_t sx = level != nullptr ? static_cast<int32_t>(level->SizeX) : 0;
  const int32_t sy = level != nullptr ? static_cast<int32_t>(level->SizeY) : 0;
  *ox = std::max(std::min(x - 156, sx * 32 - 312), -8);
  *oy = std::max(std::min(y - 102, sy * 32 - 205), -19);
}

// Builds the blocks of a window around (x, y) and drops blocks far from its centre. Nothing
// happens while "Menu" or "Inventory" is current. An incremental call builds at most one ground or
// objects block and returns without recording the window, so the next call with the same window
// continues instead of being skipped.
void GameScreen_StreamMapBlocks(GameScreen* game, int32_t x, int32_t y, int32_t incremental, int32_t force) {
  if (game->current_state == nullptr || game->state_number == STATE_MENU || game->state_number == STATE_INVENTORY)
    return;
  MS_MAPLEVEL* level = StreamedLevel(game);
  if (level == nullptr || game->ground_layer == nullptr || game->object_layer == nullptr) return;
  const int32_t size_x = static_cast<int32_t>(level->SizeX), size_y = static_cast<int32_t>(level->SizeY);
  // Incremental calls use a wider half window (192x152 px) than full passes (160x120 px).
  const int32_t hw = incremental ? 192 : 160;
  const int32_t hh = incremental ? 152 : 120;
  // Moves the centre so the window stays inside the map. On a 40-tile-wide map (1280 px), a full
  // pass at x = 1200 uses x = 1280 - 160 = 1120.
  if (x < hw) x = hw;
  else if (x > size_x * 32 - hw) x = size_x * 32 - hw;
  if (y < hh) y = hh;
  else if (y > size_y * 32 - hh) y = size_y * 32 - hh;

  // The window reaches 170 px further right and 160 px further down than the half size. col1 and
  // row1 are exclusive bounds.
  const int32_t col0 = (x - hw) / kBlockPixels, col1 = (x + hw + 170) / kBlockPixels;
  const int32_t row0 = (y - hh) / kBlockPixels, row1 = (y + hh + 160) / kBlockPixels;
  const int32_t centre_col = x / kBlockPixels, centre_row = y / kBlockPixels;
  // The same window as the last complete pass, without force, has nothing new to build or drop.
  if (!force && col0 == game->stream_col0 && row0 == game->stream_row0 && col1 == game->stream_col1 &&
      row1 == game->stream_row1)
    return;

  // If either window edge lies 6 or more blocks from the centre, the keep radius grows by one. A
  // block on an edge 6 blocks away then has distance 6 < 7 and is not dropped by the ground test.
  // Objects always keep one block less than ground.
  const bool rows_far = std::abs(row0 - centre_row) >= 6 || std::abs(row1 - 1 - centre_row) >= 6;
  const bool cols_far = std::abs(col0 - centre_col) >= 6 || std::abs(col1 - 1 - centre_col) >= 6;
  const int32_t ground_rows = rows_far ? 7 : 6, ground_cols = cols_far ? 7 : 6;
  const int32_t object_rows = rows_far ? 6 : 5, object_cols = cols_far ? 6 : 5;
  // The drop pass scans the whole grid, not only the old window. Ground and objects are tested
  // separately, so a block can keep its ground after losing its objects.
  for (int32_t row = 0; row < kBlockGridSide; ++row) {
    const int32_t dr = std::abs(row - centre_row);
    for (int32_t col = 0; col < kBlockGridSide; ++col) {
      const BlockGrid::Entry& e = game->blocks.At(col, row);
      if (e.ground == nullptr && e.objects == nullptr && e.animObjects == nullptr) continue;
      const int32_t dc = std::abs(col - centre_col);
      if (e.ground != nullptr && !(dr < ground_rows && dc < ground_cols))
        Blocks_RemoveGround(game, col, row);
      if (e.objects != nullptr && !(dr < object_rows && dc < object_cols)) Blocks_RemoveObjects(game, col, row);
    }
  }

  // The build pass skips blocks whose top-left pixel lies before the map or past its last tile,
  // and blocks outside the grid.
  for (int32_t row = row0; row < row1; ++row) {
    for (int32_t col = col0; col < col1; ++col) {
      const int32_t px = col * kBlockPixels, py = row * kBlockPixels;
      if (px < 0 || py < 0 || px / 32 >= size_x || py / 32 >= size_y) continue;
      if (!BlockGrid::Contains(col, row)) continue;  // beyond the grid: never built
      if (game->blocks.Ground(col, row) == nullptr) {
        Blocks_BuildGround(game, level, col, row);
        // Returning here leaves stream_* unchanged, which keeps the check at the start from
        // skipping the next call.
        if (incremental) return;
      }
      if (game->blocks.Objects(col, row) == nullptr) {
        Blocks_BuildObjects(game, level, col, row);
        if (incremental) return;
      }
    }
  }
  // The window is recorded only after a pass that needed no early return.
  game->stream_col0 = col0;
  game->stream_row0 = row0;
  game->stream_col1 = col1;
  game->stream_row1 = row1;
}

// Picks a camera target, moves the camera toward it, streams blocks around the camera and scrolls
// the weather to the matching view origin.
void GameScreen_StepCamera(GameScreen* game) {
  if (game->map_hidden) return;
  const bool pan_set = game->pan_x != 0 || game->pan_y != 0;
  // A pan target is dropped once the action queue is empty, and the 1000-step glide restarts so
  // the camera eases back.
  if (pan_set && GameScreen_PeekAction(game) == nullptr) {
    game->pan_x = game->pan_y = 0;
    game->camera_countdown = 1000;
  }
  const int32_t n = game->state_number;
  int32_t tx = 0, ty = 0;
  int32_t walker_x = 0, walker_y = 0;
  bool walker = false;
  // Only "Walking" is asked for a scripted walker's position.
  if (game->current_state != nullptr && n == STATE_WALKING) {
    if (auto* s = dynamic_cast<GameState*>(game->current_state)) walker = s->ScriptedWalkerPosition(&walker_x, &walker_y);
  }
  // In "Walking", "Talking", "Story" and "Item" the camera follows the walker, or else a pan
  // target. Otherwise it follows the hero. Each switch between these two kinds of target restarts
  // the countdown.
  const bool follows_state = game->current_state != nullptr &&
                             (n == STATE_WALKING || n == STATE_TALKING || n == STATE_STORY || n == STATE_ITEM);
  if (follows_state && (game->pan_x != 0 || game->pan_y != 0 || walker)) {
    tx = walker ? walker_x : game->pan_x;
    ty = walker ? walker_y : game->pan_y;
    if (!game->camera_on_walker) {
      game->camera_on_walker = 1;
      game->camera_countdown = 1000;
    }
  } else {
    MapHero* hero = GameScreen_Hero(game);
    tx = Actors_HeroX(hero);
    ty = Actors_HeroY(hero);
    if (game->camera_on_walker) {
      game->camera_on_walker = 0;
      game->camera_countdown = 1000;
    }
  }
  int32_t cx = game->camera_x, cy = game->camera_y;
  // With the countdown at 0 the camera snaps to the target every step. Otherwise it moves at most
  // 3 px per axis per step. From 100 toward 110 it goes 103, 106, 109, 110, and the next step has
  // dx = dy = 0, so the countdown drops to 0 and snapping resumes. After 1000 steps the camera
  // snaps even if it is still far away.
  if (game->camera_countdown == 0) {
    cx = tx;
    cy = ty;
  } else {
    --game->camera_countdown;
    const int32_t dx = std::clamp(tx - cx, -3, 3), dy = std::clamp(ty - cy, -3, 3);
    cx += dx;
    cy += dy;
    if (dx == 0 && dy == 0) game->camera_countdown = 0;
  }
  game->camera_x = cx;
  game->camera_y = cy;
  // stream_all_next asks for exactly one full pass and is cleared afterwards.
  GameScreen_StreamMapBlocks(game, cx, cy, game->stream_all_next ? 0 : 1, 0);
  game->stream_all_next = 0;
  int32_t ox = 0, oy = 0;
  GameScreen_ViewOrigin(game, cx, cy, &ox, &oy);
  GameScreen_ScrollWeather(game, ox, oy);
}

// Steps the camera, then streams and scrolls the map layers. stream_all_next has already been
// cleared by the camera step, so the pass here is incremental. When the camera follows the hero
// and has settled, the hero's own position is used.
void GameScreen::PreDraw() {
  GameScreen_StepCamera(this);
  if (map_hidden) return;
  int32_t fx = camera_x, fy = camera_y;
  if (!camera_on_walker && camera_countdown == 0) {
    MapHero* hero = GameScreen_Hero(this);
    fx = Actors_HeroX(hero);
    fy = Actors_HeroY(hero);
  }
  GameScreen_StreamMapBlocks(this, fx, fy, stream_all_next ? 0 : 1, 0);
  int32_t ox = 0, oy = 0;
  GameScreen_ViewOrigin(this, fx, fy, &ox, &oy);
  // The ground and object layers always share one scroll origin.
  if (ground_layer != nullptr) ground_layer->SetScroll(ox, oy);
  if (object_layer != nullptr) object_layer->SetScroll(ox, oy);
}
