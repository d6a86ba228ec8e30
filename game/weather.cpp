/*
 * Drives the weather layers. A tint layer gets per-colour divisors chosen by the kind, and a
 * sprite layer holds either rain or snow sprites that move and fade each step, or nine fog tiles
 * 480 px apart that are scrolled. Weather_Set clears and refills the layers, Weather_Update steps
 * the sprites and Weather_Scroll places the layer. The game-screen wrappers copy the screen's
 * layers, kind and tick into a WeatherLayers, run one of these, and write kind and tick back. In
 * map style sprites live in a 320x240 window at the ground layer's scroll and wrap inside it;
 * combat style uses fixed screen positions.
 */
#include "game/weather.h"

#include "game/game_screen.h"
#include "gfx/layer.h"
#include "gfx/scene.h"
#include "gfx/shade.h"
#include "gfx/sprite.h"
#include "gfx/spritelayer.h"
#include "platform/clock.h"

namespace {

int32_t R() { return plat::Rand(); }

const char16_t* SpriteName(WeatherSprites s) {
  switch (s) {
    case WeatherSprites::Rain: return u"weather/rain.spr";
    case WeatherSprites::Snow: return u"weather/snow.spr";
    case WeatherSprites::Fog: return u"weather/fog.spr";
    case WeatherSprites::RedFog: return u"weather/redfog.spr";
    default: return nullptr;
  }
}

// A finished drop or flake starts again elsewhere with alpha 1.
void Restart(WeatherLayers* w, Sprite* s, int32_t vx, int32_t vy) {
  // In map style a restarted sprite gets a random spot inside the 320x240 view at (vx, vy). In
  // combat style it gets x in -10..249 and y in -50..319. Alpha 1 starts its fade cycle again.
  if (w->style == WeatherStyle::Map) {
    const int32_t x = R() % 320, y = R() % 240;
    Sprite_SetPos(s, x + vx, y + vy, 100);
  } else {
    const int32_t x = R() % 260 - 10, y = R() % 370 - 50;
    Sprite_SetPos(s, x, y, 100);
  }
  Sprite_SetAlpha(s, 1);
}

}  // namespace

// Only the low byte counts: 0x105 gives 5, while 0x1FF gives 255 and so 0.
int32_t Weather_Kind(uint32_t value) {
  const int32_t k = static_cast<int32_t>(value & 0xFF);
  return k >= 1 && k <= 9 ? k : 0;
}

void Weather_Tint(int32_t kind, int32_t* r, int32_t* g, int32_t* b) {
  *r = *g = *b = 1;
  switch (kind) {
    // Kind 1 only tints, because Weather_SpritesOf gives it no sprites; kinds 3, 5 and 7 have
    // sprites but no tint.
    case 1: case 2: case 4: case 8: *r = 2; *g = 2; *b = 1; break;
    case 6: *r = 2; *g = 2; *b = 2; break;
    case 9: *r = 1; *g = 2; *b = 2; break;
    default: break;
  }
}

WeatherSprites Weather_SpritesOf(int32_t kind) {
  switch (kind) {
    case 2: case 3: return WeatherSprites::Rain;
    case 4: case 5: return WeatherSprites::Snow;
    case 6: case 7: case 8: return WeatherSprites::Fog;
    case 9: return WeatherSprites::RedFog;
    default: return WeatherSprites::None;
  }
}

void Weather_Clear(WeatherLayers* w) {
  if (w->tint != nullptr) ShadeLayer_SetTint(w->tint, 1, 1, 1);
  if (w->layer != nullptr) SpriteLayer_Clear(w->layer);
  w->kind = 0;
}

void Weather_Set(WeatherLayers* w, uint32_t value, int32_t vx, int32_t vy) {
  w->tick = 0;
  Weather_Clear(w);
  // The raw low byte is stored even when it lies above 9. Such a kind then gets no tint, no
  // sprites and no updates.
  w->kind = static_cast<int32_t>(value & 0xFF);
  const int32_t kind = Weather_Kind(value);
  if (kind != 0) {
    int32_t r = 1, g = 1, b = 1;
    Weather_Tint(kind, &r, &g, &b);
    if (w->tint != nullptr) ShadeLayer_SetTint(w->tint, r, g, b);
    const WeatherSprites what = Weather_SpritesOf(kind);
    const char16_t* name = SpriteName(what);
    if (w->layer != nullptr && name != nullptr) {
      if (what == WeatherSprites::Rain || what == WeatherSprites::Snow) {
        // 100 drops or 200 flakes with random alpha 0..31, so they finish fading at different
        // times. Filling stops at the first failed add.
        const int32_t count = what == WeatherSprites::Rain ? 100 : 200;
        for (int32_t i = 0; i < count; ++i) {
          int32_t x = 0, y = 0, z = 100;
          if (w->style == WeatherStyle::Map) {
            y = R() % 240 + vy;
            x = R() % 320 + vx;
          } else {
            y = R() % 300;
            x = R() % 300;
            z = 0;
          }
          Sprite* s = SpriteLayer_AddSprite(w->layer, name, x, y, z, 0, 0, 0);
          if (s == nullptr) break;
          Sprite_SetAlpha(s, R() % 32);
        }
      } else {
        // Fog is a 3x3 grid of tiles at 0, 480 and 960 px. Scrolling modulo 480 then never shifts
        // it by more than one tile.
        for (int32_t i = 0; i < 9; ++i)
          if (SpriteLayer_AddSprite(w->layer, name, (i / 3) * 480, (i % 3) * 480, 0, 0, 0, 0) == nullptr) break;
      }
    }
  }
  if (w->layer != nullptr && w->layer->scene != nullptr) Scene_InvalidateAll(w->layer->scene);
}

void Weather_Update(WeatherLayers* w, int32_t vx, int32_t vy) {
  // The tick also grows for fog, whose drift in Weather_Scroll is based on it.
  ++w->tick;
  const WeatherSprites what = Weather_SpritesOf(w->kind);
  if (w->layer == nullptr || (what != WeatherSprites::Rain && what != WeatherSprites::Snow)) return;
  Layer_Invalidate(w->layer);
  const bool wrap = w->style == WeatherStyle::Map;
  const int32_t n = w->layer->sprites.count();
  for (int32_t i = 0; i < n; ++i) {
    Sprite* s = w->layer->sprites[i];
    if (what == WeatherSprites::Rain) {
      // While the fade call returns true the drop moves on; when it returns false the drop
      // restarts. In map style a drop falls 2 px (242 mod 240) and wraps: with vy = 100 and y =
      // 339, (339 - 100 + 242) mod 240 = 1, so y becomes 101.
      if (Sprite_FadeAlpha(s, 1)) {
        if (wrap)
          Sprite_SetPos(s, Weather_Mod(s->x - vx + 320, 320) + vx, Weather_Mod(s->y - vy + 242, 240) + vy, 100);
        else
          Sprite_Move(s, 0, 2);
      } else {
        Restart(w, s, vx, vy);
      }
    } else if (w->tick % 3 != 0) {
      Sprite_Move(s, 0, 1);
    } else if (Sprite_FadeAlpha(s, 1)) {
      const int32_t drift = R() % 3 - 1;
      if (wrap)
        Sprite_SetPos(s, Weather_Mod(s->x - vx + drift + 320, 320) + vx, Weather_Mod(s->y - vy + 241, 240) + vy, 100);
      else
        Sprite_Move(s, drift, 1);
    } else {
      Restart(w, s, vx, vy);
    }
  }
}

// Fog moves one pixel every five ticks and wraps at the 480-px tile size. Map fog also follows the
// view.
void Weather_Scroll(WeatherLayers* w, int32_t vx, int32_t vy) {
  if (w->layer == nullptr) return;
  const WeatherSprites what = Weather_SpritesOf(w->kind);
  if (what == WeatherSprites::Fog || what == WeatherSprites::RedFog) {
    if (w->style == WeatherStyle::Map)
      w->layer->SetScroll(Weather_Mod(vx + w->tick / 5, 480), Weather_Mod(vy, 480));
    else
      w->layer->SetScroll(Weather_Mod(w->tick / 5, 480), 0);
  } else if (what == WeatherSprites::Rain || what == WeatherSprites::Snow) {
    if (w->style == WeatherStyle::Map) w->layer->SetScroll(vx, vy);
    else w->layer->SetScroll(0, 0);
  }
}

// ---- the map weather of the game screen ------------------------------------------------

namespace {

// style keeps its default, Map.
WeatherLayers MapWeather(GameScreen* game) {
  WeatherLayers w;
  w.tint = game->tint_layer;
  w.layer = game->weather_layer;
  w.kind = game->weather_kind;
  w.tick = game->weather_tick;
  return w;
}

// Only kind and tick are written back; the layers belong to the screen.
void Store(GameScreen* game, const WeatherLayers& w) {
  game->weather_kind = w.kind;
  game->weather_tick = w.tick;
}

void ViewOf(GameScreen* game, int32_t* vx, int32_t* vy) {
  *vx = game->ground_layer != nullptr ? game->ground_layer->scrollX : 0;
  *vy = game->ground_layer != nullptr ? game->ground_layer->scrollY : 0;
}

}  // namespace

void GameScreen_SetWeather(GameScreen* game, uint32_t kind) {
  WeatherLayers w = MapWeather(game);
  int32_t vx = 0, vy = 0;
  ViewOf(game, &vx, &vy);
  Weather_Set(&w, kind, vx, vy);
  Store(game, w);
}

void GameScreen_ClearWeather(GameScreen* game) {
  WeatherLayers w = MapWeather(game);
  Weather_Clear(&w);
  Store(game, w);
}

void GameScreen_UpdateWeather(GameScreen* game) {
  WeatherLayers w = MapWeather(game);
  int32_t vx = 0, vy = 0;
  ViewOf(game, &vx, &vy);
  Weather_Update(&w, vx, vy);
  Store(game, w);
}

// Scrolling changes neither kind nor tick, so nothing is stored.
void GameScreen_ScrollWeather(GameScreen* game, int32_t x, int32_t y) {
  WeatherLayers w = MapWeather(game);
  Weather_Scroll(&w, x, y);
}
