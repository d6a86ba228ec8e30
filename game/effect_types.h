// The effect types the action player runs: the particle system and the types built on
// it, the path and scene types, and the types that draw changed copies of the effect
// sprite. Each type object is built from its effects-file keys, stepped once per
// update and decides by itself when its entry is finished.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/action_player.h"

struct IniFile;
struct Sprite;
struct SpriteLayer;

constexpr int32_t kMaxGeometry = 1 << 20;

// The keys of one effects file (section = the effect's name).
struct EffectKeys {
  IniFile* ini = nullptr;
  const char* section = nullptr;
  int32_t Int(const char* key, int32_t def) const;
  // A position, distance, radius, angle or step: cut to +-kMaxGeometry, so sums and
  // products of such values stay far inside 64 bits.
  int32_t Geo(const char* key, int32_t def) const;
  std::u16string WStr(const char* key, const char16_t* def) const;
  // The "Place" lines, one point per instance, while the instance has an x value.
  std::vector<EffectPoint> Places() const;
};

// What a step sees: the entry, the effect sprite and its anchor, the action's layer L
// and the player's effect layer E. The sprite and either layer may be absent.
struct EffectContext {
  EffectEntry* entry = nullptr;
  Sprite* sprite = nullptr;
  int32_t ax = 0, ay = 0;
  SpriteLayer* layer = nullptr;
  SpriteLayer* effectLayer = nullptr;

  bool StopRequested() const { return entry->state == kEntryStopping; }
  void RequestStop() const {
    if (entry->state < kEntryStopping) entry->state = kEntryStopping;
  }
  void Finish() const { entry->state = kEntryDone; }
};

struct EffectImpl {
  virtual ~EffectImpl() = default;
  virtual void Step(EffectContext& c) = 0;
  // Undoes what is still on screen (copies, moved sprites, changed alphas) when the
  // entry goes before its own end rule has run. Safe to call after the end rule.
  virtual void Release(EffectContext& c) {}
};

// ---- particle systems ----

struct ParticleParams {
  int32_t S = 0, GX = 0, GY = 0, Animate = 0, ChgAlpha = 0, TTL = 0, SpawnCount = 0;
  int32_t P1 = 0, P2 = 0, P3 = 0, Speed = 0, Collect = 0, CollectdistX = 50, CollectdistY = 50;
  int32_t Collectspeed = 20, Collectdir = 5, AlphaSpeed = 2, From1point = 0, NoSquare = 1;
  int32_t Bottom = -1, BottomOrientation = 0;
};

struct Particle {
  Sprite* sprite = nullptr;  // in E, owned through the layer
  int32_t x = 0, y = 0;      // 16.16, or the target in whole pixels in collect mode
  int32_t vx = 0, vy = 0;
  int32_t gx = 0, gy = 0;
  int32_t ttl = 0;
};

// Most particles one emission adds, and most segments of a snake.
constexpr int32_t kMaxSpawnCount = 1000;
// Most particles one system keeps alive at once; emissions beyond it are dropped.
constexpr size_t kMaxParticles = 4096;

struct ParticleSystem {
  std::vector<Particle> particles;
  std::unique_ptr<Sprite> templ;
  int32_t ox = 0, oy = 0;
  ParticleParams p;
  int32_t updateCountdown = 0;
  int32_t alphaCountdown = 0;
  bool fullReported = false;

  ParticleSystem();
  ~ParticleSystem();
};

// Reads the particle keys of a type (the table's defaults differ per type).
ParticleParams ParticleParams_Read(const EffectKeys& k, int32_t type);
// Loads the template sprite (a required file) and clamps the divisors.
std::unique_ptr<ParticleSystem> ParticleSystem_Create(const std::u16string& spriteName, const ParticleParams& p);
void ParticleSystem_Emit(ParticleSystem* ps, SpriteLayer* effectLayer);
// Moves and ages the particles; the number left, or 1 while it waits.
int32_t ParticleSystem_Update(ParticleSystem* ps, SpriteLayer* effectLayer);
// Takes every particle sprite out of E (the entry goes early).
void ParticleSystem_RemoveSprites(ParticleSystem* ps, SpriteLayer* effectLayer);
// Forgets the particle sprites without touching them (E is being deleted).
void ParticleSystem_ForgetSprites(ParticleSystem* ps);

// Heading from p toward q in whole degrees 0..359; `previous` when the points are too
// close to give a direction.
int32_t HeadingAngle(EffectPoint p, EffectPoint q, int32_t previous);
// Square root of a non-negative 16.16 value held in 64 bits (FixSqrt's steps, continued).
int64_t FixSqrt64(int64_t v);
// FixSin of a whole-degree angle of any size.
int32_t SinDeg(int64_t degrees);

struct CirclePath {
  int32_t count = 10, ox = 0, oy = 0, dx = 10, dy = 1, divy = 2;
  int32_t minRad1 = 60, minRad2 = 10, maxRad1 = 60, maxRad2 = 10;
  int32_t degStep = 10, radStep = 1, maxStep = 1, radChgSpeed = 1;
  int32_t mx = 0, my = 0;  // the moving origin
  bool xInc = true, yInc = true;
  int32_t xCountdown = 0, yCountdown = 0;
  int32_t rad1 = 60, rad2 = 10;
  bool rad1Grow = true, rad2Grow = true;
  int64_t angle = 0;
  int32_t radCountdown = 0;
};
CirclePath CirclePath_Read(const EffectKeys& k);
EffectPoint CirclePath_Step(CirclePath* c);

// Moves a radius by `step` between lo and hi, turning at the ends.
void Effect_SwingRadius(int32_t* r, bool* grow, int32_t step, int32_t lo, int32_t hi);

// The path position at step s of n (n >= 1, 0 <= s < n).
EffectPoint Effect_PathAt(const EffectEntry& e, int32_t s);
// Builds the entry's path from the "Place" points (none: no path).
void Effect_BuildPath(EffectEntry* e, const std::vector<EffectPoint>& points);

// Removes a sprite from a layer when the layer still holds it (compared by pointer, so
// a sprite the layer already let go of is never touched); clears the pointer.
void Effect_RemoveFromLayer(SpriteLayer* layer, Sprite*& sprite);
bool Effect_LayerHolds(const SpriteLayer* layer, const Sprite* sprite);

// Builders: each sets the entry's impl (and particles and path where the type has
// them), or finishes the entry at once when the type cannot run (no sprite or layer).
void Effect_BuildParticleType(int32_t type, const EffectKeys& k, EffectContext& c);  // 0, 3, 15, 17, 18
void Effect_BuildSceneType(int32_t type, const EffectKeys& k, EffectContext& c);     // 8, 9, 11, 13, 14, 16
void Effect_BuildSpriteType(int32_t type, const EffectKeys& k, EffectContext& c);    // 1, 2, 4, 5, 6, 7, 10, 12

// Pixel rules of the sprite effect types, on RGB565 rows (0xF81F is the key colour).
uint16_t Effect_Luminance(uint16_t p);
// One wave row: 2h - o key pixels, the source row, key pixels to dstWidth.
void Effect_WaveRow(uint16_t* dst, int32_t dstWidth, const uint16_t* src, int32_t srcWidth, int32_t h, int32_t o);
// The shift o of row y for half-amplitude h, frequency f and phase (degrees).
int32_t Effect_WaveShift(int32_t h, int32_t f, int32_t y, int64_t phase);
// One resized row; returns the number of repeated (widening) or skipped (narrowing) pixels.
int32_t Effect_ResizeRow(uint16_t* dst, int32_t dstWidth, const uint16_t* src, int32_t srcWidth, int32_t counter,
                         bool narrowing);
// The outline of a frame (the inside flag carries from row to row).
void Effect_Outline(uint16_t* dst, const uint16_t* src, int32_t w, int32_t h, uint16_t colour);
// COLORCHANGER's colour of a non-key pixel.
uint16_t Effect_ChangerColour(uint16_t p, int32_t colour);
