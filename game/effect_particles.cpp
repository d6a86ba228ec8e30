// Particle systems and the types built on them (PARTICLESYS, PARTICLESYSX,
// PARTICLESYSX2, DRAGONFLY, CIRCLEPATH), and the helpers every effect type shares.
#include <algorithm>
#include <cstdlib>

#include "core/fixed.h"
#include "core/ini.h"
#include "core/text.h"
#include "game/effect_types.h"
#include "gfx/sprite.h"
#include "gfx/spritelayer.h"
#include "platform/clock.h"
#include "platform/services.h"

namespace {

// Keeps the low 32 bits of a 64-bit result, so a sum that leaves the int32 range wraps in two's
// complement instead of being undefined; for example INT32_MAX + 1 comes back as INT32_MIN.
inline int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
// Holds the NoSquare disc test in Emit, where the square of a radius built from S, P1, P2 and P3
// can exceed 64 bits.
__extension__ typedef __int128 Wide;
// Turns a 0 read from the file into 1 wherever the value is later used as a divisor.
inline int32_t NonZero(int32_t v) { return v == 0 ? 1 : v; }
// Place coordinates and collect distances beyond these are cut (pixels).
constexpr int32_t kMaxPlace = 1 << 20;
// Upper bound for the collect distances and the collect speed once their sign is dropped in
// ParticleSystem_Create.
constexpr int64_t kMaxDistance = 1 << 20;

}  // namespace

// ---- keys ----

int32_t EffectKeys::Int(const char* key, int32_t def) const { return IniFile_GetInt(ini, def, key, section, 0, 0); }

// Reads a geometry key and clamps it to ±kMaxGeometry, so later products of such values stay
// within the 64-bit sums used below.
int32_t EffectKeys::Geo(const char* key, int32_t def) const {
  return std::clamp(Int(key, def), -kMaxGeometry, kMaxGeometry);
}

// A null answer from the ini reader becomes an empty string rather than a null pointer.
std::u16string EffectKeys::WStr(const char* key, const char16_t* def) const {
  const char16_t* s = IniFile_GetWString(ini, def, key, section, 0, 0);
  return s ? std::u16string(s) : std::u16string();
}

std::vector<EffectPoint> EffectKeys::Places() const {
  std::vector<EffectPoint> points;
  // Reads "Place" entries by index until one is missing, so a gap in the numbering ends the list;
  // field 0 of each entry is x and field 1 is y.
  for (uint32_t i = 0; IniFile_HasValue(ini, "Place", section, i, 0); ++i)
    points.push_back({std::clamp(IniFile_GetInt(ini, 0, "Place", section, i, 0), -kMaxPlace, kMaxPlace),
                      std::clamp(IniFile_GetInt(ini, 0, "Place", section, i, 1), -kMaxPlace, kMaxPlace)});
  return points;
}

// ---- shared helpers ----

int64_t FixSqrt64(int64_t v) {
  // A negative input has no root here and gives 0.
  if (v < 0) return 0;
  if (v <= INT32_MAX) return FixSqrt(static_cast<int32_t>(v));
  // Each further range takes 8 more bits off the index and scales by 16.
  int shift = 20;
  // Shifting v right by 8 more bits divides its root by 16, so scale grows by 16 for each step.
  // For v = 2^32, v >> 20 is 4096, so the loop runs once, giving index v >> 28 = 16 and scale
  // 16384. The loop keeps the table index below 4096.
  int64_t scale = 1024;
  while ((v >> shift) >= 4096) {
    shift += 8;
    scale *= 16;
  }
  return static_cast<int64_t>(kFixSqrtTable[v >> shift]) * scale;
}

// The % keeps the sign, so -90 stays -90. The degrees are converted to 16.16 before FixSin.
int32_t SinDeg(int64_t degrees) { return FixSin(static_cast<int32_t>(degrees % 360) * 65536); }

// Turns the direction from p to q into a heading in 0..359 degrees; a is got from FixAcos of dy
// over the distance, and the quadrant is picked from the signs of q - p.
int32_t HeadingAngle(EffectPoint p, EffectPoint q, int32_t previous) {
  const int64_t dx = std::llabs(static_cast<int64_t>(p.x) - q.x);
  const int64_t dy = std::llabs(static_cast<int64_t>(p.y) - q.y);
  const int64_t d = FixSqrt64(dx * dx * 65536 + dy * dy * 65536);
  const int64_t div = d / 4096;
  // Two equal points have no direction, so the caller's last heading is kept.
  if (div == 0) return previous;  // the same point: no direction
  // The ratio is capped so that it narrows to int32 without wrapping.
  const int64_t ratio = std::min<int64_t>((dy << 20) / div, INT32_MAX);
  const int32_t a = FixAcos(static_cast<int32_t>(ratio)) / 65536;
  int32_t r;
  if (q.x < p.x) r = q.y < p.y ? a : 180 - a;
  else r = q.y < p.y ? 360 - a : 180 + a;
  // The quadrant angle is turned back by 90 degrees and wrapped into 0..359.
  r = r % 360 - 90;
  if (r < 0) r += 360;
  return r;
}

// Moves r back and forth between lo and hi by step. It turns only after passing a bound, so r can
// overshoot by up to one step: r 59, step 2, hi 60 gives 61, then turns and next gives 59.
void Effect_SwingRadius(int32_t* r, bool* grow, int32_t step, int32_t lo, int32_t hi) {
  if (*grow) {
    *r = Low32(static_cast<int64_t>(*r) + step);
    if (*r > hi) *grow = false;
  } else {
    *r = Low32(static_cast<int64_t>(*r) - step);
    if (*r < lo) *grow = true;
  }
}

EffectPoint Effect_PathAt(const EffectEntry& e, int32_t s) {
  if (!e.path || e.nsteps <= 0) return {};
  // Maps step s of nsteps onto the path's 0..65536 parameter. With nsteps 40, step 10 gives 16384;
  // s equal to nsteps gives the end of the path. Without a path, or with nsteps ≤ 0, the origin is
  // returned.
  const int64_t t = static_cast<int64_t>(s) * 65536 / e.nsteps;
  return EffectPath_Eval(e.path.get(), static_cast<int32_t>(std::clamp<int64_t>(t, 0, 65536)));
}

void Effect_BuildPath(EffectEntry* e, const std::vector<EffectPoint>& points) {
  // The old path is dropped first, so no points, or a failed build, leave the entry without a
  // path, and each effect type then takes its no-path branch.
  e->path.reset();
  if (points.empty()) return;
  auto path = std::make_unique<EffectPath>();
  if (EffectPath_Build(path.get(), points.data(), static_cast<int32_t>(points.size()))) e->path = std::move(path);
}

bool Effect_LayerHolds(const SpriteLayer* layer, const Sprite* sprite) {
  if (!layer || !sprite) return false;
  for (int32_t i = 0; i < layer->sprites.count(); ++i)
    if (layer->sprites[i] == sprite) return true;
  return false;
}

void Effect_RemoveFromLayer(SpriteLayer* layer, Sprite*& sprite) {
  // The layer is checked first so that a sprite already gone is not removed twice. The pointer is
  // cleared in both cases, which makes repeated calls do nothing.
  if (Effect_LayerHolds(layer, sprite)) SpriteLayer_Remove(layer, sprite);
  sprite = nullptr;
}

// ---- particle systems ----

ParticleSystem::ParticleSystem() = default;
ParticleSystem::~ParticleSystem() = default;

ParticleParams ParticleParams_Read(const EffectKeys& k, int32_t type) {
  // PARTICLESYS and its two variants have their own defaults; DRAGONFLY and CIRCLEPATH
  // share another set.
  const bool plain = type == EFFECT_PARTICLESYS || type == EFFECT_PARTICLESYSX || type == EFFECT_PARTICLESYSX2;
  ParticleParams p;
  p.Animate = k.Int("Animate", 0);
  p.ChgAlpha = k.Int("ChgAlpha", plain ? 0 : 1);
  p.S = k.Geo("S", plain ? 0 : 10);
  p.GX = k.Geo("GX", 0);
  p.GY = k.Geo("GY", 0);
  p.TTL = k.Int("TTL", plain ? 0 : 30);
  p.SpawnCount = k.Int("SpawnCount", plain ? 0 : 1);
  p.P1 = k.Geo("P1", plain ? 0 : 10);
  p.P2 = k.Geo("P2", plain ? 0 : 20);
  p.P3 = k.Geo("P3", plain ? 0 : 10);
  p.Speed = k.Int("Speed", 0);
  p.Collect = k.Int("Collect", 0);
  p.CollectdistX = k.Int("CollectdistX", 50);
  p.CollectdistY = k.Int("CollectdistY", 50);
  p.Collectspeed = k.Int("Collectspeed", 20);
  p.Collectdir = k.Int("Collectdir", 5);
  p.AlphaSpeed = k.Int("AlphaSpeed", type == EFFECT_CIRCLEPATH ? 5 : 2);
  p.From1point = k.Int("From1point", 0);
  p.NoSquare = k.Int("NoSquare", 1);
  // Only the plain types read Bottom; -1 turns the bounce in ParticleSystem_Update off.
  if (plain) {
    p.Bottom = k.Geo("Bottom", -1);
    p.BottomOrientation = k.Int("BottomOrientation", 0);
  } else {
    p.Bottom = -1;
    p.BottomOrientation = 0;
  }
  return p;
}

std::unique_ptr<ParticleSystem> ParticleSystem_Create(const std::u16string& spriteName, const ParticleParams& params) {
  auto ps = std::make_unique<ParticleSystem>();
  ps->p = params;
  ParticleParams& p = ps->p;
  // Divisors from the file are never 0.
  p.P1 = NonZero(p.P1);
  p.P2 = NonZero(p.P2);
  // Drops the sign and clamps to 1..kMaxDistance: -30 becomes 30, 0 becomes 1. These values are
  // modulo divisors in Emit and the per-step limit in Update.
  auto magnitude = [](int32_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(std::llabs(static_cast<int64_t>(v)), 1, kMaxDistance));
  };
  p.CollectdistX = magnitude(p.CollectdistX);
  p.CollectdistY = magnitude(p.CollectdistY);
  p.Collectspeed = magnitude(p.Collectspeed);
  p.ChgAlpha = std::clamp(p.ChgAlpha, -64, 64);  // alphas run 0..32: larger steps change nothing
  // The cap bounds the particles added per Emit call; the total is bounded separately by
  // kMaxParticles.
  if (p.SpawnCount > kMaxSpawnCount) {
    plat::DebugOutput("ActionPlayer: SpawnCount " + std::to_string(p.SpawnCount) + " cut to " +
                      std::to_string(kMaxSpawnCount) + "\n");
    p.SpawnCount = kMaxSpawnCount;
  }
  // The template is loaded once; each particle is a copy of it added to the effect layer.
  ps->templ = std::make_unique<Sprite>();
  Sprite_Load(ps->templ.get(), spriteName.c_str(), true);
  return ps;
}

void ParticleSystem_Emit(ParticleSystem* ps, SpriteLayer* E) {
  if (!E) return;
  const ParticleParams& p = ps->p;
  for (int32_t n = 0; n < p.SpawnCount; ++n) {
    // Once the system holds kMaxParticles, this and later emissions are dropped, with a single log
    // line per system.
    if (ps->particles.size() >= kMaxParticles) {
      if (!ps->fullReported)
        plat::DebugOutput("ActionPlayer: a particle system reached " + std::to_string(kMaxParticles) +
                          " particles; further ones are dropped\n");
      ps->fullReported = true;
      return;
    }
    Particle part;
    // Collecting particles start scattered around the origin and are drawn in toward it by Update.
    // Directions 0–3 pick the half to the left, above, right or below; any other value picks all
    // round. With cx 50, direction 0 gives offx in -49..0. Here part.x and part.y hold whole
    // pixels, not 16.16.
    if (p.Collect != 0) {
      const int32_t cx = p.CollectdistX, cy = p.CollectdistY;
      int32_t offx, offy;
      switch (p.Collectdir) {
        case 0:
          offx = -(plat::Rand() % cx);
          offy = plat::Rand() % (2 * cy) - cy;
          break;
        case 1:
          offx = plat::Rand() % (2 * cx) - cx;
          offy = -(plat::Rand() % cy);
          break;
        case 2:
          offx = plat::Rand() % cx;
          offy = plat::Rand() % (2 * cy) - cy;
          break;
        case 3:
          offx = plat::Rand() % (2 * cx) - cx;
          offy = plat::Rand() % cy;
          break;
        default:
          offx = plat::Rand() % (2 * cx) - cx;
          offy = plat::Rand() % (2 * cy) - cy;
          break;
      }
      part.x = ps->ox;
      part.y = ps->oy;
      part.sprite = SpriteLayer_AddCopy(E, ps->templ.get(), ps->ox + offx, ps->oy + offy, 1000, 0, ALPHA_LAYER, 0);
      // They start invisible, so that ChgAlpha fades them in.
      if (p.ChgAlpha != 0) Sprite_SetAlpha(part.sprite, 0);
    } else {
      // A random 16.16 velocity per axis: (Rand % (S/P1) - S/P2) * P3. For S 100, P1 10, P2 20, P3
      // 1000, that is (0..9 - 5) * 1000, so -5000..4000.
      int64_t q1 = static_cast<int64_t>(p.S) / p.P1;
      const int64_t q2 = static_cast<int64_t>(p.S) / p.P2;
      if (q1 == 0) q1 = 1;
      const int64_t rx = plat::Rand() % q1;
      const int64_t ry = plat::Rand() % q1;
      int32_t vx = Low32((rx - q2) * p.P3);
      int32_t vy = Low32((ry - q2) * p.P3);
      // One component is cut by a third at a time, chosen at random, until the velocity's squared
      // length falls inside the disc. In the example above m = 5000 and limit = 381, so (-5000,
      // -5000), length 762, must shrink. The guard bounds the loop at 10000 passes.
      if (p.NoSquare != 0) {
        // The velocity is kept inside the disc of radius m = (S / P1 - S / P2) * P3.
        const Wide m = (static_cast<Wide>(p.S) / p.P1 - q2) * p.P3;
        const Wide limit = m * m / 65536;
        for (int guard = 0; guard < 10000; ++guard) {
          const Wide len = (static_cast<Wide>(vx) * vx + static_cast<Wide>(vy) * vy) / 65536;
          if (len <= limit) break;
          if (plat::Rand() % 2 == 0) vy -= vy / 3;
          else vx -= vx / 3;
        }
      }
      int64_t x = static_cast<int64_t>(ps->ox) * 65536;
      int64_t y = static_cast<int64_t>(ps->oy) * 65536;
      // Positions are 16.16. Unless From1point is set, each particle starts five velocity steps
      // out from the origin.
      if (p.From1point == 0) {
        x += 5 * static_cast<int64_t>(vx);
        y += 5 * static_cast<int64_t>(vy);
      }
      part.x = Low32(x);
      part.y = Low32(y);
      part.vx = vx;
      part.vy = vy;
      part.gx = p.GX;
      part.gy = p.GY;
      part.sprite = SpriteLayer_AddCopy(E, ps->templ.get(), part.x / 65536, part.y / 65536, 1000, 0, 0, 0);
    }
    if (p.Animate != 0) Sprite_PlayAnimation(part.sprite, "Anim");
    part.ttl = p.TTL;
    ps->particles.push_back(part);
  }
}

int32_t ParticleSystem_Update(ParticleSystem* ps, SpriteLayer* E) {
  // The system does its work only once every Speed + 1 calls; while waiting it reports 1, so the
  // caller does not take it for empty.
  if (ps->updateCountdown > 0) {
    --ps->updateCountdown;
    return 1;
  }
  ps->updateCountdown = ps->p.Speed;
  const ParticleParams& p = ps->p;
  size_t i = 0;
  while (i < ps->particles.size()) {
    Particle& part = ps->particles[i];
    Sprite* s = part.sprite;
    if (!s) {  // its layer went away
      ps->particles.erase(ps->particles.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    const bool expired = part.ttl == 0;
    // A particle is dropped once expired and either not fading or faded to 0, or while still alive
    // when a negative ChgAlpha has taken it to 0.
    if ((expired && (p.ChgAlpha == 0 || s->alpha == 0)) || (!expired && p.ChgAlpha < 0 && s->alpha == 0)) {
      // Particle sprites leave E only through their system (or with E, which tells it).
      if (E) SpriteLayer_Remove(E, part.sprite);
      ps->particles.erase(ps->particles.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (expired && p.ChgAlpha != 0) {
      // alphaCountdown is one per system and is counted down for each particle visited, so
      // AlphaSpeed paces fading across all particles, not per particle.
      if (ps->alphaCountdown > 0) {
        --ps->alphaCountdown;
      } else {
        ps->alphaCountdown = p.AlphaSpeed;
        // An expired particle always fades out, whatever the sign of ChgAlpha.
        Sprite_FadeAlpha(s, -std::abs(p.ChgAlpha));
      }
    }
    if (p.Collect == 0) {
      // Moves by the velocity, then adds gravity to the velocity and scales it by 62259/65536,
      // just under 0.95: vx 65536 with gx 0 becomes 62259.
      part.x = Low32(static_cast<int64_t>(part.x) + part.vx);
      part.y = Low32(static_cast<int64_t>(part.y) + part.vy);
      part.vx = Low32((static_cast<int64_t>(part.gx) + part.vx) * 62259 / 65536);
      part.vy = Low32((static_cast<int64_t>(part.gy) + part.vy) * 62259 / 65536);
      Sprite_SetPos(s, part.x / 65536, part.y / 65536, 1000);
      // Orientation 0 puts the limit on x, 1 on y. A particle at or past it is set one pixel short
      // and bounces back at half speed: vx 40000 becomes -20000.
      if (p.Bottom != -1) {
        if (p.BottomOrientation == 0) {
          if (s->x >= p.Bottom) {
            Sprite_SetPos(s, p.Bottom - 1, s->y, s->z);
            part.x = Low32((static_cast<int64_t>(p.Bottom) - 1) * 65536);
            part.vx = Low32(static_cast<int64_t>(part.vx) * -16 / 32);
          }
        } else if (p.BottomOrientation == 1) {
          if (s->y >= p.Bottom) {
            Sprite_SetPos(s, s->x, p.Bottom - 1, s->z);
            part.y = Low32((static_cast<int64_t>(p.Bottom) - 1) * 65536);
            part.vy = Low32(static_cast<int64_t>(part.vy) * -16 / 32);
          }
        }
      }
    } else {
      // The sprite moves a fifth of the way toward the origin, each axis limited to Collectspeed:
      // from x 100 toward 0 the target is 80. When rounding stops any progress, it snaps onto the
      // origin.
      const int32_t nx = static_cast<int32_t>((static_cast<int64_t>(part.x) + 4LL * s->x) / 5);
      const int32_t ny = static_cast<int32_t>((static_cast<int64_t>(part.y) + 4LL * s->y) / 5);
      if (nx == s->x && ny == s->y) {
        Sprite_SetPos(s, part.x, part.y, 5);
      } else {
        const int32_t cs = p.Collectspeed;
        Sprite_SetPos(s, s->x + std::clamp(nx - s->x, -cs, cs), s->y + std::clamp(ny - s->y, -cs, cs), 5);
      }
    }
    if (p.Animate != 0) Sprite_AnimationTick(s);
    if (!expired && p.ChgAlpha != 0) {
      if (ps->alphaCountdown > 0) --ps->alphaCountdown;
      else Sprite_FadeAlpha(s, p.ChgAlpha);
    }
    // ttl stops at 0, which marks the particle expired for the next update.
    if (part.ttl > 0) --part.ttl;
    ++i;
  }
  return static_cast<int32_t>(ps->particles.size());
}

// Takes the sprites out of E. ParticleSystem_ForgetSprites is for a layer that has already gone
// together with its sprites.
void ParticleSystem_RemoveSprites(ParticleSystem* ps, SpriteLayer* E) {
  for (Particle& part : ps->particles)
    if (part.sprite) SpriteLayer_Remove(E, part.sprite);
  ps->particles.clear();
}

void ParticleSystem_ForgetSprites(ParticleSystem* ps) { ps->particles.clear(); }

// ---- circle path ----

CirclePath CirclePath_Read(const EffectKeys& k) {
  CirclePath c;
  c.count = k.Int("Count", 10);
  c.minRad1 = k.Geo("MinRad1", 60);
  c.minRad2 = k.Geo("MinRad2", 10);
  c.maxRad1 = k.Geo("MaxRad1", 60);
  c.maxRad2 = k.Geo("MaxRad2", 10);
  c.ox = k.Geo("ox", 0);
  c.oy = k.Geo("oy", 0);
  c.dx = k.Geo("dx", 10);
  c.dy = k.Geo("dy", 1);
  c.degStep = k.Geo("DegStep", 10);
  c.radStep = k.Geo("RadStep", 1);
  c.maxStep = k.Int("Maxstep", 1);
  c.radChgSpeed = k.Int("radchgspeed", 1);
  // divy divides the vertical swing in CirclePath_Step, so 0 becomes 1.
  c.divy = NonZero(k.Geo("divy", 2));
  // The moving centre starts at the origin and both radii start at their maxima.
  c.mx = c.ox;
  c.my = c.oy;
  c.rad1 = c.maxRad1;
  c.rad2 = c.maxRad2;
  return c;
}

EffectPoint CirclePath_Step(CirclePath* c) {
  if (c->dy != 0) {
    // Each axis moves the centre one pixel every second call, between o - d and o + d, passing
    // each bound by one pixel before turning.
    if (c->yCountdown > 0) {
      --c->yCountdown;
    } else {
      c->yCountdown = 1;
      if (!c->yInc) {
        c->my -= 1;
        if (c->my < c->oy - c->dy) c->yInc = true;
      } else {
        c->my += 1;
        if (c->my > c->oy + c->dy) c->yInc = false;
      }
    }
  }
  if (c->dx != 0) {
    if (c->xCountdown > 0) {
      --c->xCountdown;
    } else {
      c->xCountdown = 1;
      if (!c->xInc) {
        c->mx -= 1;
        if (c->mx < c->ox - c->dx) c->xInc = true;
      } else {
        c->mx += 1;
        if (c->mx > c->ox + c->dx) c->xInc = false;
      }
    }
  }
  // The point lies on an ellipse: vertical part rad1·sin, horizontal part rad2·sin(angle + 90),
  // with the vertical part divided by divy. At angle 0 the point is (mx - rad2, my).
  const int64_t ys = static_cast<int64_t>(c->rad1) * SinDeg(c->angle) / 65536;
  const int64_t xs = static_cast<int64_t>(c->rad2) * SinDeg(c->angle + 90) / 65536;
  const EffectPoint point{Low32(c->mx - xs), Low32(c->my - ys / c->divy)};
  c->angle += c->degStep;
  // The angle wraps only once it is above 360, so 360 itself is kept.
  if (c->angle > 360) c->angle %= 360;
  // The radii swing once every radChgSpeed + 1 calls.
  if (c->radCountdown > 0) {
    --c->radCountdown;
  } else {
    c->radCountdown = c->radChgSpeed;
    Effect_SwingRadius(&c->rad1, &c->rad1Grow, c->radStep, c->minRad1, c->maxRad1);
    Effect_SwingRadius(&c->rad2, &c->rad2Grow, c->radStep, c->minRad2, c->maxRad2);
  }
  return point;
}

// ---- the particle types ----

namespace {

// PARTICLESYS, PARTICLESYSX and PARTICLESYSX2: the particle system emits every step
// from a fixed origin or along a path.
struct ParticleEffect : EffectImpl {
  void Step(EffectContext& c) override {
    EffectEntry& e = *c.entry;
    // With a path, the origin follows it one step per call; when it ends, the path is dropped and
    // a stop requested, and that call emits nothing. Without a path, emission goes on until a stop
    // is requested elsewhere.
    if (e.path) {
      if (e.step >= e.nsteps) {
        e.step = 0;
        e.path.reset();
        c.RequestStop();
      } else {
        const EffectPoint p = Effect_PathAt(e, e.step);
        e.particles->ox = p.x + c.ax;
        e.particles->oy = p.y + c.ay;
        ++e.step;
      }
    }
    if (!c.StopRequested()) ParticleSystem_Emit(e.particles.get(), c.effectLayer);
  }
};

// DRAGONFLY: a carrier sprite flies the path, turned along it, trailing particles.
struct DragonflyEffect : EffectImpl {
  Sprite* carrier = nullptr;  // in L
  SpriteLayer* layer = nullptr;
  int32_t heading = 0;

  void Step(EffectContext& c) override {
    EffectEntry& e = *c.entry;
    if (carrier && e.path && e.step < e.nsteps && !c.StopRequested()) {
      const EffectPoint p = Effect_PathAt(e, e.step);
      // The heading looks 5 steps ahead. Within 7 steps of the end, q is p moved by (10, 10).
      const EffectPoint q = e.step + 7 >= e.nsteps ? EffectPoint{p.x + 10, p.y + 10} : Effect_PathAt(e, e.step + 5);
      Sprite_SetPos(carrier, p.x + c.ax, p.y + c.ay, 100);
      heading = HeadingAngle(p, q, heading);
      // The heading in degrees is passed to the sprite as 16.16.
      Sprite_SetRotation(carrier, heading * 65536);
      // Particles come from the point two steps behind the carrier, so the trail follows it.
      if (e.step > 2) {
        const EffectPoint b = Effect_PathAt(e, e.step - 2);
        e.particles->ox = b.x + c.ax;
        e.particles->oy = b.y + c.ay;
        ParticleSystem_Emit(e.particles.get(), c.effectLayer);
      }
      ++e.step;
      return;
    }
    // Once the path is done or a stop is requested, the carrier fades by one alpha unit per call
    // and is then removed; a stop is requested on each of these calls.
    if (carrier) {
      if (carrier->alpha > 0) {
        Sprite_SetAlpha(carrier, carrier->alpha - 1);
      } else {
        e.path.reset();
        Effect_RemoveFromLayer(layer, carrier);
      }
    }
    c.RequestStop();
    e.step = 0;
  }
  void Release(EffectContext&) override { Effect_RemoveFromLayer(layer, carrier); }
};

// CIRCLEPATH: the origin runs round a drifting ellipse for "Maxstep" steps.
struct CircleEffect : EffectImpl {
  std::unique_ptr<CirclePath> circle;
  void Step(EffectContext& c) override {
    EffectEntry& e = *c.entry;
    // One emission per call for maxStep calls, counted in the entry's circleStep.
    if (circle && e.circleStep < circle->maxStep && !c.StopRequested()) {
      const EffectPoint p = CirclePath_Step(circle.get());
      e.particles->ox = p.x + c.ax;
      e.particles->oy = p.y + c.ay;
      ParticleSystem_Emit(e.particles.get(), c.effectLayer);
      ++e.circleStep;
      return;
    }
    circle.reset();
    c.RequestStop();
  }
};

}  // namespace

void Effect_BuildParticleType(int32_t type, const EffectKeys& k, EffectContext& c) {
  EffectEntry& e = *c.entry;
  // All particle types draw into the effect layer; without one the entry finishes at once.
  if (!c.effectLayer) {
    plat::DebugOutput("ActionPlayer: effect \"" + e.name + "\" has no effect layer\n");
    c.Finish();
    return;
  }
  const ParticleParams params = ParticleParams_Read(k, type);
  const std::u16string spriteName = k.WStr("Sprite", u"kakukk");
  if (type == EFFECT_DRAGONFLY) {
    e.nsteps = k.Int("Nsteps", 0);
    Effect_BuildPath(&e, k.Places());
    // The path is built first, but without a layer for the carrier the entry finishes.
    if (!c.layer) {
      c.Finish();
      return;
    }
    auto impl = std::make_unique<DragonflyEffect>();
    impl->layer = c.layer;
    impl->carrier = SpriteLayer_AddSprite(c.layer, u"combat\\fej.spr", 0, 0, 0, 0, ALPHA_LAYER | RZ_ROTOZOOMED, 0);
    e.impl = std::move(impl);
    e.particles = ParticleSystem_Create(spriteName, params);
    return;
  }
  if (type == EFFECT_CIRCLEPATH) {
    auto impl = std::make_unique<CircleEffect>();
    impl->circle = std::make_unique<CirclePath>(CirclePath_Read(k));
    e.impl = std::move(impl);
    e.particles = ParticleSystem_Create(spriteName, params);
    return;
  }
  // PARTICLESYS and its variants.
  const int32_t move = k.Int("Move", 0);
  e.nsteps = k.Int("Nsteps", 0);
  std::vector<EffectPoint> places = k.Places();
  // PARTICLESYSX takes y from the effect sprite, and PARTICLESYSX2 takes that y less the frame
  // height; without a sprite, uy is used.
  const int32_t spriteY = c.sprite ? c.sprite->y : e.uy;
  const int32_t spriteH = c.sprite ? c.sprite->frameHeight : 0;
  EffectPoint fixed{e.ux, e.uy};
  if (type == EFFECT_PARTICLESYSX) fixed.y = spriteY;
  if (type == EFFECT_PARTICLESYSX2) fixed.y = spriteY - spriteH;
  e.particles = ParticleSystem_Create(spriteName, params);
  // With Move and usePos, every place becomes the same point, so the path stays put while nsteps
  // still times the run. Without Move, the origin is fixed: either the given position or the first
  // place offset by the anchor.
  if (move != 0) {
    if (e.usePos)
      for (EffectPoint& p : places) p = fixed;
    Effect_BuildPath(&e, places);
  } else if (e.usePos) {
    e.particles->ox = fixed.x;
    e.particles->oy = fixed.y;
  } else {
    const EffectPoint first = places.empty() ? EffectPoint{} : places.front();
    e.particles->ox = c.ax + first.x;
    e.particles->oy = c.ay + first.y;
  }
  e.impl = std::make_unique<ParticleEffect>();
}
