// The path and scene effect types: MOVE, LENSFLAIR, SNAKE, SNAKEX, LIGHTNING and
// EARTHSHAKE.
#include <algorithm>
#include <cstdlib>
#include <unordered_set>

#include "core/fixed.h"
#include "game/effect_types.h"
#include "gfx/image.h"
#include "gfx/sprite.h"
#include "gfx/spritelayer.h"
#include "platform/clock.h"
#include "platform/services.h"

namespace {

// Low32 and NonZero work as in the particle file: wrapping to 32 bits, and 0 turned into 1.
inline int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
inline int32_t NonZero(int32_t v) { return v == 0 ? 1 : v; }

// Packs the three channels as 5-6-5 bits; bits above each field are masked off. The defaults 5, 16
// and 18 give 10240 + 512 + 18 = 10770.
uint16_t PackRgb(int32_t r, int32_t g, int32_t b) {
  return static_cast<uint16_t>((r & 31) << 11 | (g & 63) << 5 | (b & 31));
}

// MOVE: the effect sprite follows the path and stays where it ends.
struct MoveEffect : EffectImpl {
  void Step(EffectContext& c) override {
    EffectEntry& e = *c.entry;
    // Finishes when there is no path or sprite, or the last step is done; the sprite keeps its
    // final place.
    if (!e.path || !c.sprite || e.step >= e.nsteps) {
      e.step = 0;
      e.path.reset();
      c.Finish();
      return;
    }
    const EffectPoint p = Effect_PathAt(e, e.step);
    Sprite* s = c.sprite;
    // The path point is offset by the anchor and the frame height, and also by the frame width for
    // GRAB_RIGHT sprites.
    const int32_t x = p.x + c.ax + ((s->flags & GRAB_RIGHT) ? s->frameWidth : 0);
    const int32_t y = p.y + c.ay + s->frameHeight;
    Sprite_SetPos(s, x, y, s->z);
    ++e.step;
  }
};

// LENSFLAIR: a light runs the path; four flares and a rainbow line up through the
// centre of the screen.
struct LensFlareEffect : EffectImpl {
  SpriteLayer* layer = nullptr;
  Sprite* light = nullptr;
  Sprite* flares[4] = {nullptr, nullptr, nullptr, nullptr};
  Sprite* rainbow = nullptr;
  int32_t cx = 120, cy = 180;

  // Puts the flares on the line from the centre (cx, cy) through the light: at 6/9 and 6/8 of the
  // distance on the light's side, and at 1/4 and 3/16 on the opposite side. sx and sy pick the
  // quadrant.
  void PlaceFlares() {
    const int32_t lx = light->x, ly = light->y;
    const int64_t dx = std::llabs(static_cast<int64_t>(lx) - cx);
    const int64_t dy = std::llabs(static_cast<int64_t>(ly) - cy);
    const int64_t d = FixSqrt64(dx * dx * 65536 + dy * dy * 65536);
    const int64_t div = d / 4096;
    // A light on the centre gives no direction, so the flares stay where they are.
    if (d == 0 || div == 0) return;
    const int64_t ratio = std::min<int64_t>((dx << 20) / div, INT32_MAX);
    const int32_t a = FixAcos(static_cast<int32_t>(ratio));
    const int64_t co = FixSin(a + kFixDeg90), si = FixSin(a);
    const int32_t sx = lx > cx ? 1 : -1, sy = ly > cy ? 1 : -1;
    auto at = [&](int64_t r, int32_t sign) {
      const int32_t px = Low32(cx + sign * sx * (r * co / 65536 / 65536));
      const int32_t py = Low32(cy + sign * sy * (r * si / 65536 / 65536));
      return EffectPoint{px, py};
    };
    const EffectPoint p1 = at(d * 6 / 9, 1);
    if (flares[0]) Sprite_SetPos(flares[0], p1.x, p1.y, 100);
    if (rainbow) {
      Sprite_SetPos(rainbow, p1.x, p1.y, 200);
      // The rainbow shrinks as the light moves away from the centre, but its zoom never goes below
      // 1.
      const int64_t zoom = 3000 - ((d / 40) * 1024) / 65536;
      Sprite_SetZoom(rainbow, static_cast<int32_t>(std::max<int64_t>(zoom, 1)));
    }
    const EffectPoint p2 = at(d * 6 / 8, 1);
    if (flares[1]) Sprite_SetPos(flares[1], p2.x, p2.y, flares[1]->z);
    const EffectPoint p3 = at(d / 4, -1);
    if (flares[2]) Sprite_SetPos(flares[2], p3.x, p3.y, flares[2]->z);
    const EffectPoint p4 = at(3 * d / 16, -1);
    if (flares[3]) Sprite_SetPos(flares[3], p4.x, p4.y, flares[3]->z);
  }

  // Each pointer is cleared as it is removed, so Release after Step's own RemoveAll removes
  // nothing more.
  void RemoveAll() {
    for (Sprite*& f : flares) Effect_RemoveFromLayer(layer, f);
    Effect_RemoveFromLayer(layer, rainbow);
    Effect_RemoveFromLayer(layer, light);
  }

  void Step(EffectContext& c) override {
    EffectEntry& e = *c.entry;
    if (e.path && light && e.step < e.nsteps) {
      const EffectPoint p = Effect_PathAt(e, e.step);
      Sprite_SetPos(light, p.x, p.y, c.sprite ? c.sprite->z : light->z);
      ++e.step;
      PlaceFlares();
      return;
    }
    e.step = 0;
    e.path.reset();
    RemoveAll();
    c.Finish();
  }
  void Release(EffectContext&) override { RemoveAll(); }
};

struct SnakeSegment {
  Sprite* sprite = nullptr;  // in L
  // y starts at -20, matching where the segment sprites are first added.
  int32_t x = 0, y = -20;
  int32_t rad1 = 0, rad2 = 0;
  int64_t angle = 0;
  int32_t delay = 0;
  bool rad1Grow = true, rad2Grow = true;
  int32_t ttl = 0;
};

// A divisor that swings between 1 and a little past max. Tick changes it once every period + 1
// calls; on the way down it is clamped back to 1 and turns.
struct Divergence {
  int32_t value = 1, step = 0, max = 1, period = 0;
  bool grow = true;
  int32_t countdown = 0;

  void Tick() {
    if (countdown > 0) {
      --countdown;
      return;
    }
    countdown = period;
    if (grow) {
      value = Low32(static_cast<int64_t>(value) + step);
      if (value > max) grow = false;
    } else {
      value = Low32(static_cast<int64_t>(value) - step);
      if (value < 1) {
        value = 1;
        grow = true;
      }
    }
  }
};

// SNAKE and SNAKEX: a chain of segments circling a drifting origin.
struct SnakeEffect : EffectImpl {
  SpriteLayer* layer = nullptr;
  std::unique_ptr<Sprite> templ;
  std::vector<SnakeSegment> segments;
  int32_t x0 = 0, y0 = 0, x = 0, y = 0;
  bool xInc = true, yInc = false;
  int32_t xCountdown = 0, yCountdown = 0;
  int32_t dx = 10, dy = 1, origoStepX = 1, origoStepY = 1, origoSpeedX = 1, origoSpeedY = 1;
  int32_t turnbackx = 1, turnbacky = 1;
  int32_t animate = 1, alphaChg = 1;
  int32_t minRad1 = 60, maxRad1 = 60, minRad2 = 10, maxRad2 = 10;
  int32_t angleStep = 10, radStep = 1;
  Divergence divX, divY;

  int32_t StepSegments() {
    // The origin drifts toward (x0 + dx, y0 - dy).
    if (dy != 0) {
      if (yCountdown > 0) {
        --yCountdown;
      } else {
        // Each axis of the origin moves once every origoSpeed + 1 calls, by origoStep.
        yCountdown = origoSpeedY;
        if (!yInc) {
          if (y > int64_t{y0} - dy) y = Low32(static_cast<int64_t>(y) - origoStepY);
          if (y < int64_t{y0} - dy && turnbacky) yInc = true;
        } else {
          if (y < int64_t{y0} - dy) y = Low32(static_cast<int64_t>(y) + origoStepY);
          if (y > int64_t{y0} + dy && turnbacky) yInc = false;
        }
      }
    }
    if (dx != 0) {
      if (xCountdown > 0) {
        --xCountdown;
      } else {
        xCountdown = origoSpeedX;
        if (xInc) {
          if (x < int64_t{x0} + dx) x = Low32(static_cast<int64_t>(x) + origoStepX);
          if (x > int64_t{x0} + dx && turnbackx) xInc = false;
        } else {
          if (x > int64_t{x0} + dx) x = Low32(static_cast<int64_t>(x) - origoStepX);
          if (x < int64_t{x0} - dx && turnbackx) xInc = true;
        }
      }
    }
    divY.Tick();
    divX.Tick();
    // ttl counts down on every call. With TTL 0 and Endall set, every segment expires on the first
    // call and goes straight to fading.
    size_t i = 0;
    while (i < segments.size()) {
      SnakeSegment& g = segments[i];
      if (g.ttl > 0) --g.ttl;
      if (g.ttl == 0) {
        // An expired segment fades out (at once without a positive fade step).
        if (alphaChg > 0 && g.sprite) {
          Sprite_FadeAlpha(g.sprite, -alphaChg);
          if (g.sprite->alpha > 0) {
            ++i;
            continue;
          }
        }
        Effect_RemoveFromLayer(layer, g.sprite);
        segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      // A waiting segment moves only on the call where delay goes from 1 to 0. After each move
      // delay is 4, so from then on it moves every fourth call. An initial delay of 10 makes it
      // start on the tenth call.
      if (g.delay != 0) {
        const int32_t was = g.delay--;
        if (was != 1) {
          ++i;
          continue;
        }
      }
      g.delay = 4;
      MoveSegment(g);
      ++i;
    }
    return static_cast<int32_t>(segments.size());
  }

  // One axis of a segment's position: the origin less the swing, or with divergence a
  // swing scaled by a slow sine; `front` is set from the comparison with the old value.
  static int32_t Axis(int32_t origin, int64_t swing, const Divergence& d, int32_t previous, bool* front) {
    // Without divergence: the origin less swing / value.
    if (d.step == 0) return Low32(origin - swing / NonZero(d.value));
    const int32_t maxv = NonZero(d.max);
    const int64_t frac = static_cast<int64_t>(d.value) * 65536 / maxv;
    const int64_t theta = 360 * frac;  // 360 degrees x the fraction, 16.16
    // With divergence, m / maxv is 1 + sin(360 · value / max degrees), so v = origin + swing ·
    // sin. value = max/4 gives 90 degrees and v = origin + swing; value = max gives v = origin.
    // front is set only on divergent axes, so the x axis's result overrides y's.
    const int64_t m = maxv + static_cast<int64_t>(maxv) * FixSin(Low32(theta)) / 65536;
    const int32_t v = Low32(origin + (m * swing) / maxv - swing);
    *front = v <= previous;
    return v;
  }

  void MoveSegment(SnakeSegment& g) {
    const int64_t ys = static_cast<int64_t>(g.rad1) * SinDeg(g.angle) / 65536;
    bool front = true;
    const bool divergent = divX.step != 0 || divY.step != 0;
    const int32_t ny = Axis(y, ys, divY, g.y, &front);
    const int64_t xs = static_cast<int64_t>(g.rad2) * SinDeg(g.angle + 90) / 65536;
    const int32_t nx = Axis(x, xs, divX, g.x, &front);
    g.angle += angleStep;
    if (g.angle > 360) g.angle %= 360;
    Effect_SwingRadius(&g.rad1, &g.rad1Grow, radStep, minRad1, maxRad1);
    // Zoom follows the radii: (rad1 + rad2) · 1024 / 150, clamped to 600..1024. With 60 + 10 this
    // gives 477, so 600.
    const int64_t zoom = (static_cast<int64_t>(g.rad1) + g.rad2) * 1024 / 150;
    if (g.sprite) Sprite_SetZoom(g.sprite, static_cast<int32_t>(std::clamp<int64_t>(zoom, 600, 1024)));
    Effect_SwingRadius(&g.rad2, &g.rad2Grow, radStep, minRad2, maxRad2);
    int32_t z;
    // With divergence, front segments go to z 10000 at full alpha and the rest to z 0 at alpha 10.
    // Otherwise angles 1..179 are drawn behind.
    if (divergent) {
      z = front ? 10000 : 0;
      if (g.sprite) Sprite_SetAlpha(g.sprite, front ? 32 : 10);
    } else {
      z = (g.angle >= 1 && g.angle <= 179) ? 0 : 1000;
    }
    g.x = nx;
    g.y = ny;
    if (g.sprite) {
      Sprite_SetPos(g.sprite, nx, ny, z);
      if (animate) Sprite_AnimationTick(g.sprite);
    }
  }

  void Step(EffectContext& c) override {
    if (StepSegments() == 0) c.Finish();
  }
  void Release(EffectContext&) override {
    for (SnakeSegment& g : segments) Effect_RemoveFromLayer(layer, g.sprite);
    segments.clear();
  }
};

// LIGHTNING: bolts at random places with a flash over the layer, in cycles of four.
struct LightningEffect : EffectImpl {
  SpriteLayer* layer = nullptr;
  Sprite* bolt1 = nullptr;
  Sprite* bolt2 = nullptr;
  Sprite* flash = nullptr;
  int32_t repeat = 3, maxdx = 60, x = 120, y = 0, phase = 0, pause = 0, maxpause = 2;

  int32_t StepBolts() {
    // repeat counts down the remaining cycles of four phases. Phases 1 and 3 show a random bolt at
    // x + Rand % maxdx with the flash at alpha 20, then pause 1..3 calls. The other phases hide
    // everything and pause 0..maxpause - 1 calls, and phase 0 ends a cycle.
    if (repeat == 0) return 0;
    if (pause > 0) {
      --pause;
      return repeat;
    }
    ++phase;
    switch (phase % 4) {
      case 1:
      case 3: {
        Sprite* bolt = plat::Rand() % 2 == 0 ? bolt2 : bolt1;
        const int32_t bx = x + plat::Rand() % maxdx;
        if (bolt) {
          Sprite_SetPos(bolt, bx, y, 100);
          Sprite_SetAlpha(bolt, 32);
        }
        if (flash) Sprite_SetAlpha(flash, 20);
        pause = plat::Rand() % 3 + 1;
        break;
      }
      case 0:
        --repeat;
        [[fallthrough]];
      default:
        if (bolt1) Sprite_SetAlpha(bolt1, 0);
        if (bolt2) Sprite_SetAlpha(bolt2, 0);
        if (flash) Sprite_SetAlpha(flash, 0);
        pause = plat::Rand() % maxpause;
        break;
    }
    return repeat;
  }
  void RemoveAll() {
    Effect_RemoveFromLayer(layer, flash);
    Effect_RemoveFromLayer(layer, bolt1);
    Effect_RemoveFromLayer(layer, bolt2);
  }
  void Step(EffectContext& c) override {
    if (StepBolts() == 0) {
      RemoveAll();
      c.Finish();
    }
  }
  void Release(EffectContext&) override { RemoveAll(); }
};

// EARTHSHAKE: every sprite the layer held at the start shakes about its place.
struct EarthshakeEffect : EffectImpl {
  struct Saved {
    Sprite* sprite;
    int32_t x, y, z;
  };
  SpriteLayer* layer = nullptr;
  std::vector<Saved> saved;
  int32_t size = 3;

  // Moves the saved sprites that the layer still holds (compared by pointer).
  template <class F>
  void ForEachHeld(F f) {
    // Only sprites the layer still holds are moved, so a sprite removed during the shake is never
    // touched.
    std::unordered_set<const Sprite*> held;
    for (int32_t i = 0; i < layer->sprites.count(); ++i) held.insert(layer->sprites[i]);
    for (Saved& s : saved)
      if (held.count(s.sprite)) f(s);
  }
  void Step(EffectContext& c) override {
    if (!c.StopRequested()) {
      const int32_t k = size;
      ForEachHeld([&](Saved& s) {
        // Offsets run from -k to k - 1. Once a stop is requested, size drops by one per call: 3
        // gives -2..1, then -1..0, then exact saved places and finish.
        const int32_t ox = plat::Rand() % (2 * k) - k;
        const int32_t oy = plat::Rand() % (2 * k) - k;
        Sprite_SetPos(s.sprite, s.x + ox, s.y + oy, s.z);
      });
      return;
    }
    --size;
    int32_t ox = 0, oy = 0;
    if (size != 0) {
      ox = plat::Rand() % (2 * size) - size;
      oy = plat::Rand() % (2 * size) - size;
    }
    ForEachHeld([&](Saved& s) { Sprite_SetPos(s.sprite, s.x + ox, s.y + oy, s.z); });
    if (size == 0) {
      saved.clear();
      c.Finish();
    }
  }
  void Release(EffectContext&) override {
    // After a finished shake saved is empty; otherwise the sprites go back to their saved places.
    if (saved.empty()) return;
    ForEachHeld([&](Saved& s) { Sprite_SetPos(s.sprite, s.x, s.y, s.z); });
    saved.clear();
  }
};

}  // namespace

void Effect_BuildSceneType(int32_t type, const EffectKeys& k, EffectContext& c) {
  EffectEntry& e = *c.entry;
  // MOVE needs no layer; every other type here logs and finishes without one.
  auto needLayer = [&]() {
    if (c.layer) return true;
    plat::DebugOutput("ActionPlayer: effect \"" + e.name + "\" has no layer\n");
    c.Finish();
    return false;
  };
  switch (type) {
    case EFFECT_MOVE: {
      e.nsteps = k.Int("Nsteps", 0);
      e.moveSpeed = k.Int("MoveSpeed", 0);
      Effect_BuildPath(&e, k.Places());
      e.impl = std::make_unique<MoveEffect>();
      break;
    }
    case EFFECT_LENSFLAIR: {
      e.nsteps = k.Int("Nsteps", 0);
      e.moveSpeed = k.Int("MoveSpeed", 0);
      Effect_BuildPath(&e, k.Places());
      if (!needLayer()) return;
      auto fx = std::make_unique<LensFlareEffect>();
      fx->layer = c.layer;
      fx->light = SpriteLayer_AddSprite(c.layer, u"gfx\\light.spr", 0, 0, 0, 0, 0, 0);
      static const char16_t* const kFlares[4] = {u"gfx\\flair2.spr", u"gfx\\flair3.spr", u"gfx\\flair2.spr",
                                                 u"gfx\\flair1.spr"};
      for (int i = 0; i < 4; ++i) {
        fx->flares[i] = SpriteLayer_AddSprite(c.layer, kFlares[i], 0, 0, 100, 0, 0, 0);
        Sprite_SetAlpha(fx->flares[i], 10);
      }
      fx->rainbow = SpriteLayer_AddSprite(c.layer, u"gfx\\rainbow.spr", 0, 0, 0, 0, RZ_ZOOMED, 0);
      Sprite_SetAlpha(fx->rainbow, 5);
      e.impl = std::move(fx);
      break;
    }
    case EFFECT_SNAKE:
    case EFFECT_SNAKEX: {
      if (!needLayer()) return;
      auto sn = std::make_unique<SnakeEffect>();
      sn->layer = c.layer;
      const std::u16string sprite = k.WStr("Sprite", u"kakukk");
      k.Int("ChgAlpha", 1);  // read; it changes nothing
      int32_t count = k.Int("Count", 10);
      sn->minRad1 = k.Geo("MinRad1", 60);
      sn->minRad2 = k.Geo("MinRad2", 10);
      sn->maxRad1 = k.Geo("MaxRad1", 60);
      sn->maxRad2 = k.Geo("MaxRad2", 10);
      const int32_t followUp = k.Geo("FollowUp", 10);
      const int32_t ox = k.Geo("ox", 0), oy = k.Geo("oy", 0);
      sn->dx = k.Geo("dx", 10);
      sn->dy = k.Geo("dy", 1);
      sn->animate = k.Int("Animate", 1);
      sn->alphaChg = k.Int("AlphaChg", 1);
      const int32_t ttl = k.Int("TTL", 0);
      const int32_t degStep = k.Geo("DegStep", 10);
      sn->radStep = k.Geo("RadStep", 1);
      const int32_t endAll = k.Int("Endall", 1);
      sn->origoStepX = k.Geo("OrigoStepX", 1);
      sn->origoStepY = k.Geo("OrigoStepY", 1);
      sn->origoSpeedX = k.Int("OrigoSpeedX", 1);
      sn->origoSpeedY = k.Int("OrigoSpeedY", 1);
      sn->divX.period = k.Int("DivSpeedX", 0);
      sn->divY.period = k.Int("DivSpeedY", 0);
      sn->divX.step = k.Geo("DivStepX", 0);
      sn->divY.step = k.Geo("DivStepY", 0);
      sn->divX.max = NonZero(k.Geo("DivMaxX", 0));
      sn->divY.max = NonZero(k.Geo("DivMaxY", 0));
      sn->divX.value = NonZero(k.Geo("DivX", 1));
      sn->divY.value = NonZero(k.Geo("DivY", 1));
      const int32_t move = k.Int("Move", 1);
      const int32_t startAll = k.Int("StartAll", 0);
      sn->turnbackx = k.Int("turnbackx", 1);
      sn->turnbacky = k.Int("turnbacky", 1);
      // Without Move the segments keep their angles of i · DegStep and never turn.
      sn->angleStep = move != 0 ? degStep : 0;
      if (e.usePos) {
        sn->x0 = e.ux;
        // SNAKEX takes y from the effect sprite when there is one.
        sn->y0 = (type == EFFECT_SNAKEX && c.sprite) ? c.sprite->y : e.uy;
      } else {
        sn->x0 = c.ax + ox;
        sn->y0 = c.ay + oy;
      }
      sn->x = sn->x0;
      sn->y = sn->y0;
      sn->templ = std::make_unique<Sprite>();
      Sprite_Load(sn->templ.get(), sprite.c_str(), true);
      if (count < 0) count = 0;
      if (count > kMaxSpawnCount) {
        plat::DebugOutput("ActionPlayer: snake Count " + std::to_string(count) + " cut to " +
                          std::to_string(kMaxSpawnCount) + "\n");
        count = kMaxSpawnCount;
      }
      for (int32_t i = 0; i < count; ++i) {
        SnakeSegment g;
        g.sprite = SpriteLayer_AddCopy(c.layer, sn->templ.get(), 0, -20, 1000, 0, ALPHA_LAYER | RZ_ZOOMED, 0);
        if (sn->animate) Sprite_PlayAnimation(g.sprite, "Anim");
        g.rad1 = sn->maxRad1;
        g.rad2 = sn->maxRad2;
        const int64_t fi = static_cast<int64_t>(i) * followUp;
        // With Move and StartAll, all segments move at once, spread by angle i · FollowUp. With
        // Move alone, they share angle 0 and start i · FollowUp calls apart, so they follow one
        // another.
        if (move != 0 && startAll != 0) {
          g.angle = fi;
          g.delay = 0;
        } else if (move != 0) {
          g.angle = 0;
          g.delay = Low32(fi);
        } else {
          g.angle = static_cast<int64_t>(i) * degStep;
          g.delay = i;
        }
        // With Endall set, all segments share TTL; otherwise each lives longer by its offset, so
        // TTL 50 with FollowUp 10 gives segment 3 80 calls.
        g.ttl = endAll != 0 ? ttl : Low32(ttl + fi);
        sn->segments.push_back(g);
      }
      e.impl = std::move(sn);
      break;
    }
    case EFFECT_LIGHTNING: {
      if (!needLayer()) return;
      auto li = std::make_unique<LightningEffect>();
      li->layer = c.layer;
      const std::u16string s1 = k.WStr("Sprite1", u"gfx\\light1.spr");
      const std::u16string s2 = k.WStr("Sprite2", u"gfx\\light2.spr");
      // maxdx and maxpause are modulo divisors, so both are at least 1.
      li->maxdx = std::max(1, k.Geo("MAXDX", 60));
      li->x = k.Geo("posx", 120);
      li->y = k.Geo("posy", 0);
      const uint16_t colour = PackRgb(k.Int("red", 5), k.Int("green", 16), k.Int("blue", 18));
      // The bolts run repeat + 1 cycles, and never a negative count.
      li->repeat = Low32(static_cast<int64_t>(k.Int("repeat", 2)) + 1);
      if (li->repeat < 0) li->repeat = 0;
      li->maxpause = std::max(1, k.Int("maxpause", 2));
      li->bolt1 = SpriteLayer_AddSprite(c.layer, s1.c_str(), li->x, li->y, 100, 0, 0, 0);
      Sprite_SetAlpha(li->bolt1, 0);
      li->bolt2 = SpriteLayer_AddSprite(c.layer, s2.c_str(), li->x, li->y, 100, 0, 0, 0);
      Sprite_SetAlpha(li->bolt2, 0);
      Sprite* flash = new Sprite();
      // The flash is a blank sprite the size of the layer, at least 1 by 1, filled with the packed
      // colour and blended with lighten. At z 99 it sits under the bolts at 100.
      Sprite_CreateBlank(flash, std::max(1, c.layer->w), std::max(1, c.layer->h));
      if (Image* img = Sprite_Image(flash)) {
        const int64_t n = static_cast<int64_t>(img->width) * img->height;
        std::fill(img->pixels, img->pixels + n, colour);
      }
      SpriteLayer_Attach(c.layer, flash, 0, 0, 99, 0, ALPHA_LAYER | BLT_LIGHTEN, 0);
      Sprite_SetAlpha(flash, 0);
      li->flash = flash;
      e.impl = std::move(li);
      break;
    }
    case EFFECT_EARTHSHAKE: {
      if (!needLayer()) return;
      auto sh = std::make_unique<EarthshakeEffect>();
      sh->layer = c.layer;
      // At least 1, so 2 · size is never a zero divisor in Step.
      sh->size = std::clamp(k.Int("ShakeSize", 3), 1, 1 << 20);
      // Positions are saved once, here; sprites added later are not shaken.
      for (int32_t i = 0; i < c.layer->sprites.count(); ++i) {
        Sprite* s = c.layer->sprites[i];
        sh->saved.push_back({s, s->x, s->y, s->z});
      }
      e.impl = std::move(sh);
      break;
    }
    default:
      // Unknown types finish at once.
      c.Finish();
      break;
  }
}
