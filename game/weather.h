// Weather over the map and over fights: a colour tint of everything below it, falling
// rain or snow made of small sprites whose transparency cycles, or drifting fog or red fog
// made of large tiles. The map and the combat picture each keep a pair of layers; the
// two differ only in where drops start and whether they wrap into the view.
#pragma once

#include <cstdint>

struct ShadeLayer;
struct SpriteLayer;

enum class WeatherStyle : uint8_t { Map, Combat };

struct WeatherLayers {
  ShadeLayer* tint = nullptr;
  SpriteLayer* layer = nullptr;
  int32_t kind = 0;   // 0 none, 1..9
  int32_t tick = 0;   // update steps since the weather was set
  WeatherStyle style = WeatherStyle::Map;
};

// The low byte of a weather value; 0 and values above 9 are no weather.
int32_t Weather_Kind(uint32_t value);
// Tint divisors of a kind (1, 1, 1 when it has none).
void Weather_Tint(int32_t kind, int32_t* red, int32_t* green, int32_t* blue);
enum class WeatherSprites : uint8_t { None, Rain, Snow, Fog, RedFog };
WeatherSprites Weather_SpritesOf(int32_t kind);

// Starts a weather; (view_x, view_y) is the view origin (map style only).
void Weather_Set(WeatherLayers* w, uint32_t value, int32_t view_x, int32_t view_y);
void Weather_Clear(WeatherLayers* w);
// One update step; (view_x, view_y) as above.
void Weather_Update(WeatherLayers* w, int32_t view_x, int32_t view_y);
// Scrolls the weather layer for the view origin.
void Weather_Scroll(WeatherLayers* w, int32_t view_x, int32_t view_y);

// Modulo with a result in 0 .. m - 1 for any sign of a.
inline int32_t Weather_Mod(int32_t a, int32_t m) {
  const int32_t r = a % m;
  return r < 0 ? r + m : r;
}
