// The effect types that draw changed copies of the effect sprite's current frame next
// to it: PIXELWAVE, GHOST, PIXELAURA, ANIMTRAIL, COLORCHANGER, RESIZESPRITE, DIZZY and
// SPECIALEFFECT.
#include <algorithm>
#include <cstdlib>

#include "core/fixed.h"
#include "game/effect_types.h"
#include "gfx/image.h"
#include "gfx/sprite.h"
#include "gfx/spritelayer.h"
#include "platform/clock.h"
#include "platform/services.h"

namespace {

// Keeps only the low 32 bits of a 64-bit value, so sums that pass the int32 range wrap instead of
// overflowing; for example 2^32 + 5 gives 5.
inline int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Each channel is masked to its RGB565 field rather than clamped, so out-of-range values wrap: r =
// 33 packs as 1, and g = 64 packs as 0.
uint16_t PackRgb(int32_t r, int32_t g, int32_t b) {
  return static_cast<uint16_t>((r & 31) << 11 | (g & 63) << 5 | (b & 31));
}

// One frame of a sprite's image as plain RGB565 rows. Run-length images are decoded;
// a frame index outside the image falls back to the sprite's own frame.
struct FrameCopy {
  // Pixels stored row by row, w per row; empty while ok is false.
  std::vector<uint16_t> px;
  int32_t w = 0, h = 0;
  // Set only after every row has been filled, so callers test it before reading px.
  bool ok = false;
  // Does no bounds check; y must lie in [0, h).
  const uint16_t* Row(int32_t y) const { return px.data() + static_cast<size_t>(y) * static_cast<size_t>(w); }
};

// Frames are stacked vertically in the image, with frame i taking rows i*h to i*h+h-1. The width
// is frameWidth clipped to the image width. A null sprite, an empty image or a frame taller than
// the image gives an empty copy with ok false.
FrameCopy ReadFrame(const Sprite* s, int32_t index) {
  FrameCopy f;
  const Image* img = s ? Sprite_Image(s) : nullptr;
  if (!img || img->width <= 0 || img->height <= 0) return f;
  const int32_t w = std::min(s->frameWidth, img->width);
  const int32_t h = s->frameHeight;
  if (w <= 0 || h <= 0 || h > img->height) return f;
  // The check is done in 64 bits so a large index times h cannot overflow; with h = 16 and an
  // image 48 rows high, indices 0 to 2 fit and 3 does not.
  auto fits = [&](int64_t i) { return i >= 0 && i * h + h <= img->height; };
  if (!fits(index)) index = s->frame;
  // Frame 0 always fits here, because h <= img->height was checked above.
  if (!fits(index)) index = 0;
  f.w = w;
  f.h = h;
  f.px.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  // First image row of the chosen frame.
  const int32_t top = index * h;
  for (int32_t y = 0; y < h; ++y) {
    uint16_t* dst = f.px.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
    if (Image_IsRunLength(img)) {
      // One pass over the row's codes; pixels past its last code are transparent.
      std::fill(dst, dst + w, kKeyColour);
      uint32_t len = 0, i = 0;
      const uint8_t* codes = RunLengthImage_Row(img, top + y, &len);
      const uint16_t* palette = RunLengthImage_Palette(img);
      int32_t x = 0;
      while (i < len && x < w) {
        const RunLengthRun run = RunLengthImage_NextRun(codes, &i);
        // A run with a negative palette index still advances x but leaves the key colour, so it
        // reads as a transparent gap.
        for (int32_t k = 0; k < run.count && x < w; ++k, ++x)
          if (run.index >= 0) dst[x] = palette[run.index];
      }
    } else if (img->pixels) {
      // w never exceeds img->width, so copying w pixels stays inside this image row.
      const uint16_t* src = img->pixels + static_cast<size_t>(top + y) * static_cast<size_t>(img->width);
      std::copy(src, src + w, dst);
    } else {
      // An image with neither run-length codes nor pixels yields a frame that is all key colour.
      std::fill(dst, dst + w, kKeyColour);
    }
  }
  f.ok = true;
  return f;
}

// A blank canvas sprite in L at the sprite's position.
Sprite* NewCanvas(SpriteLayer* layer, const Sprite* like, int32_t w, int32_t h, int32_t z, uint32_t flags,
                  int32_t alpha) {
  Sprite* s = new Sprite();
  // Sizes below 1 are raised to 1 so the blank image is never empty. It is then filled with the
  // key colour so nothing shows until it is painted.
  Sprite_CreateBlank(s, std::max(1, w), std::max(1, h));
  if (Image* img = Sprite_Image(s))
    std::fill(img->pixels, img->pixels + static_cast<size_t>(img->width) * static_cast<size_t>(img->height),
              kKeyColour);
  SpriteLayer_Attach(layer, s, like->x, like->y, z, 0, 0, 0);
  s->flags = flags;
  // Only the low 8 bits of alpha are kept.
  s->alpha = static_cast<uint8_t>(alpha & 255);
  return s;
}

// The canvas's pixels, or null.
uint16_t* Canvas(Sprite* s, int32_t* w, int32_t* h) {
  Image* img = s ? Sprite_Image(s) : nullptr;
  // Writers work on plain pixel rows, so a run-length image counts as no canvas; w and h are left
  // untouched when null is returned.
  if (!img || Image_IsRunLength(img) || !img->pixels) return nullptr;
  *w = img->width;
  *h = img->height;
  return img->pixels;
}

// Copies `f` into the canvas, each non-key pixel through `map`.
template <class Map>
void PaintFrame(Sprite* canvas, const FrameCopy& f, Map map) {
  // The canvas may be larger than the frame: canvas pixels outside the frame become key colour.
  // Key pixels are never passed to map, so transparency survives any map.
  int32_t cw = 0, ch = 0;
  uint16_t* dst = Canvas(canvas, &cw, &ch);
  if (!dst || !f.ok) return;
  for (int32_t y = 0; y < ch; ++y)
    for (int32_t x = 0; x < cw; ++x) {
      uint16_t p = kKeyColour;
      if (x < f.w && y < f.h) {
        p = f.Row(y)[x];
        if (p != kKeyColour) p = map(p);
      }
      dst[static_cast<size_t>(y) * static_cast<size_t>(cw) + static_cast<size_t>(x)] = p;
    }
  // Called once, after the whole canvas has been written.
  Sprite_Invalidate(canvas);
}

// Draws the wave rows of `f` into the canvas.
void PaintWave(Sprite* canvas, const FrameCopy& f, int32_t h, int32_t freq, int64_t phase, bool on) {
  // Each frame row is drawn with its own offset from Effect_WaveShift, and canvas rows below the
  // frame are cleared. The canvas is expected to be 2*h wider than the frame, leaving room for the
  // shift.
  int32_t cw = 0, ch = 0;
  uint16_t* dst = Canvas(canvas, &cw, &ch);
  if (!dst || !f.ok) return;
  for (int32_t y = 0; y < ch; ++y) {
    uint16_t* row = dst + static_cast<size_t>(y) * static_cast<size_t>(cw);
    if (y >= f.h) {
      std::fill(row, row + cw, kKeyColour);
      continue;
    }
    // With on false, every row gets offset 0 and so a lead of 2*h key pixels.
    const int32_t o = on ? Effect_WaveShift(h, freq, y, phase) : 0;
    Effect_WaveRow(row, cw, f.Row(y), f.w, h, o);
  }
  Sprite_Invalidate(canvas);
}

// Alpha in these effects runs from 0 to 32; for example 30 + 5 gives 32 and 2 - 5 gives 0.
int32_t ClampAlpha(int64_t a) { return static_cast<int32_t>(std::clamp<int64_t>(a, 0, 32)); }

// The copy's x for a zoom, centred by a quarter of the growth.
int32_t ZoomedX(const Sprite* s, int32_t zoom, int32_t fw) {
  // Zoom is scaled so that 1024 is unchanged size. With zoom 1536 and fw 40, grown is 60 and the
  // copy sits (60 - 40) >> 2 = 5 to the right of the sprite.
  const int64_t grown = (static_cast<int64_t>(zoom) * fw) >> 10;
  return Low32(s->x + ((grown - fw) >> 2));
}

// ---- PIXELWAVE ----
struct PixelWave : EffectImpl {
  SpriteLayer* layer = nullptr;
  Sprite* sprite = nullptr;
  Sprite* copy = nullptr;
  // repeat counts phase wraps still to go. Starting at -1 it is decremented away from zero, so by
  // default the wave runs until a stop is requested.
  int32_t h = 0, freq = 0, speed = 0, repeat = -1;
  int64_t phase = 0;
  // The sprite's alpha before it was hidden; End puts it back.
  uint8_t keptAlpha = 32;

  // The sprite was hidden at build; End shows it again at its kept alpha and removes the wave
  // copy.
  void End() {
    if (!copy) return;
    Sprite_SetAlpha(sprite, keptAlpha);
    Effect_RemoveFromLayer(layer, copy);
  }
  void Step(EffectContext& c) override {
    if (!c.StopRequested()) {
      PaintWave(copy, ReadFrame(sprite, sprite->frame), h, freq, phase, true);
      // With speed 50 the phase goes 0, 50, ..., 350, then 400 wraps to 40 and repeat drops by
      // one. The test is strictly greater than, so a phase of exactly 360 survives one tick.
      phase += speed;
      if (phase > 360) {
        repeat = Low32(static_cast<int64_t>(repeat) - 1);
        phase %= 360;
      }
      // A stop request, or repeat reaching 0, falls through to End and Finish.
      if (repeat != 0) return;
    }
    End();
    c.Finish();
  }
  void Release(EffectContext&) override { End(); }
};

// ---- GHOST ----
struct Ghost : EffectImpl {
  SpriteLayer* layer = nullptr;
  Sprite* sprite = nullptr;
  // tinted holds the recoloured frame at sprite size. wave holds the rippled copy of tinted, 2*h
  // wider. Both start at alpha 0.
  Sprite* tinted = nullptr;
  Sprite* wave = nullptr;
  int32_t h = 0, freq = 0, speed = 0;
  int64_t phase = 0;
  // spritePhase -1 follows the sprite's current frame, and any other value pins that frame index,
  // which ReadFrame falls back from if it is out of range.
  int32_t hideOriginal = 1, spritePhase = -1, waveOn = 1, instant = 0;
  // The frame last painted into tinted; it is repainted only when FrameToShow changes.
  int32_t shownFrame = 0;

  int32_t FrameToShow() const { return spritePhase == -1 ? sprite->frame : spritePhase; }
  void PaintTint() {
    // Luminance runs from 0 to 250 and is spread over all three channels; lum 200 gives r = 5400
    // >> 8 = 21, g = 10800 >> 8 = 42 and b = 25.
    PaintFrame(tinted, ReadFrame(sprite, shownFrame), [](uint16_t p) {
      const int32_t lum = Effect_Luminance(p);
      return PackRgb((lum * 27) >> 8, (lum * 54) >> 8, lum / 8);
    });
  }
  void PaintWaveCopy() {
    // The wave is built from tinted's pixels, not the sprite's. If tinted has no plain pixels, f
    // stays not ok and PaintWave leaves wave as it was.
    FrameCopy f;
    int32_t w = 0, hh = 0;
    if (const uint16_t* px = Canvas(tinted, &w, &hh)) {
      f.w = w;
      f.h = hh;
      f.px.assign(px, px + static_cast<size_t>(w) * static_cast<size_t>(hh));
      f.ok = true;
    }
    PaintWave(wave, f, h, freq, phase, waveOn != 0);
  }
  void Step(EffectContext& c) override {
    EffectEntry& e = *c.entry;
    EffectPoint d{};
    // The path advances one point per tick until nsteps. After that d stays zero and the wave is
    // no longer repositioned.
    if (e.path && e.step < e.nsteps) {
      d = Effect_PathAt(e, e.step);
      ++e.step;
    }
    if (!c.StopRequested()) {
      if (instant) {
        Sprite_SetAlpha(wave, 27);
        if (hideOriginal) Sprite_SetAlpha(sprite, 0);
      } else {
        // Outside instant mode the sprite loses 1 alpha per tick, and the wave gains 1 only once
        // the sprite is below 15 or is not hidden, up to 27. From 32 the sprite needs 18 ticks to
        // reach 14 before the wave starts.
        if (hideOriginal && sprite->alpha > 0) Sprite_SetAlpha(sprite, sprite->alpha - 1);
        if ((sprite->alpha < 15 || !hideOriginal) && wave->alpha < 27) Sprite_SetAlpha(wave, wave->alpha + 1);
      }
    } else {
      // On stop the fades run in reverse, and the copies are removed only once the sprite is back
      // at 32 and the wave at 0.
      if (instant) {
        Sprite_SetAlpha(sprite, 32);
        Sprite_SetAlpha(wave, 0);
      } else {
        if (sprite->alpha < 32) Sprite_SetAlpha(sprite, sprite->alpha + 1);
        if (wave->alpha > 0) Sprite_SetAlpha(wave, wave->alpha - 1);
      }
      if (sprite->alpha == 32 && wave->alpha == 0) {
        RemoveCopies();
        c.Finish();
        return;
      }
    }
    // The wave is moved only on ticks with a nonzero path offset, and is placed relative to the
    // sprite.
    if (d.x != 0 || d.y != 0) Sprite_SetPos(wave, sprite->x + d.x, sprite->y + d.y, sprite->z);
    if (FrameToShow() != shownFrame) {
      shownFrame = FrameToShow();
      PaintTint();
    }
    // With the wave off, the wave copy keeps the paint it got at build.
    if (waveOn) {
      PaintWaveCopy();
      phase += speed;
      if (phase > 360) phase %= 360;
    }
    Sprite_Invalidate(wave);
  }
  void RemoveCopies() {
    Effect_RemoveFromLayer(layer, tinted);
    Effect_RemoveFromLayer(layer, wave);
  }
  void Release(EffectContext&) override { RemoveCopies(); }
};

// ---- PIXELAURA ----
struct PixelAura : EffectImpl {
  SpriteLayer* layer = nullptr;
  Sprite* sprite = nullptr;
  Sprite* aura = nullptr;
  // With shrink nonzero the aura starts at zoomMax with alpha 0 and shrinks toward 1024 while
  // fading in. Otherwise it grows toward zoomMax while fading out.
  int32_t alphaChg = 1, zoomMax = 31, zoomChg = 20, shrink = 31, colorize = 31, alphaSpeed = 5;
  uint16_t colour = 0xFFFF;
  // Alpha changes once every alphaSpeed + 1 ticks. With alphaSpeed 5 and alphaChg 1, going from 32
  // to 0 takes 32 * 6 = 192 ticks.
  int32_t countdown = 0, lastFrame = 0;

  void Paint() {
    const FrameCopy f = ReadFrame(sprite, sprite->frame);
    const uint16_t col = colour;
    // Colorize turns every non-key pixel into the one colour, giving a silhouette; otherwise the
    // frame is copied as it is.
    if (colorize) PaintFrame(aura, f, [col](uint16_t) { return col; });
    else PaintFrame(aura, f, [](uint16_t p) { return p; });
  }
  // Returns the aura's alpha after this tick's update; Step ends the effect when it is 0.
  int32_t StepAura() {
    if (sprite->frame != lastFrame) {
      lastFrame = sprite->frame;
      Paint();
    }
    int32_t alpha = aura->alpha;
    if (shrink) {
      // Zoom steps down by zoomChg with a floor of 1024, and a zoom of 0 is left alone. Since
      // countdown starts at 0, the first tick already raises alpha from 0 by alphaChg.
      if (aura->zoom != 0) Sprite_SetZoom(aura, std::max(Low32(static_cast<int64_t>(aura->zoom) - zoomChg), 1024));
      if (countdown > 0) {
        --countdown;
      } else {
        countdown = alphaSpeed;
        alpha = ClampAlpha(static_cast<int64_t>(alpha) + alphaChg);
      }
    } else {
      // Zoom keeps rising while below zoomMax, so it can pass zoomMax by up to zoomChg - 1.
      if (aura->zoom < zoomMax) Sprite_SetZoom(aura, Low32(static_cast<int64_t>(aura->zoom) + zoomChg));
      if (countdown > 0) {
        --countdown;
      } else {
        countdown = alphaSpeed;
        alpha = ClampAlpha(static_cast<int64_t>(alpha) - alphaChg);
      }
    }
    Sprite_SetAlpha(aura, alpha);
    // Kept one z below the sprite and shifted by ZoomedX for its zoom.
    Sprite_SetPos(aura, ZoomedX(sprite, aura->zoom, sprite->frameWidth), sprite->y, sprite->z - 1);
    return aura->alpha;
  }
  void Step(EffectContext& c) override {
    if (!c.StopRequested() && StepAura() != 0) return;
    Effect_RemoveFromLayer(layer, aura);
    c.Finish();
  }
  void Release(EffectContext&) override { Effect_RemoveFromLayer(layer, aura); }
};

// ---- ANIMTRAIL ----
struct AnimTrail : EffectImpl {
  SpriteLayer* layer = nullptr;
  Sprite* sprite = nullptr;
  std::vector<Sprite*> copies;
  // paint 0 leaves plain sprite copies; any other value leaves silhouettes filled with colour.
  int32_t startAlpha = 32, chgAlpha = 1, paint = 20;
  uint16_t colour = 0xFFFF;
  // The frame at the last change. Each change of the sprite's frame leaves one copy, up to 10 in
  // all.
  int32_t lastFrame = 0;

  void Step(EffectContext& c) override {
    if (c.StopRequested()) {
      RemoveCopies();
      c.Finish();
      return;
    }
    if (sprite->frame != lastFrame && copies.size() < 10) {
      Sprite* copy;
      if (paint == 0) {
        copy = SpriteLayer_AddCopy(layer, sprite, sprite->x, sprite->y, sprite->z, 0, ALPHA_LAYER, 0);
        // A plain copy shows lastFrame, the frame the sprite has just left.
        Sprite_SetFrame(copy, lastFrame);
      } else {
        copy = NewCanvas(layer, sprite, sprite->frameWidth, sprite->frameHeight, sprite->z - 1,
                         sprite->flags | ALPHA_LAYER | RZ_ZOOMED, 32);
        const uint16_t col = colour;
        // A painted copy is taken from the sprite's current frame and sits one z below it.
        PaintFrame(copy, ReadFrame(sprite, sprite->frame), [col](uint16_t) { return col; });
      }
      Sprite_SetAlpha(copy, startAlpha);
      copies.push_back(copy);
      lastFrame = sprite->frame;
    }
    // Copies already taken off the layer are skipped but stay in the list, so they still count
    // toward the limit of 10.
    for (Sprite* copy : copies)
      if (Effect_LayerHolds(layer, copy)) Sprite_FadeAlpha(copy, -chgAlpha);
  }
  void RemoveCopies() {
    for (Sprite*& copy : copies) Effect_RemoveFromLayer(layer, copy);
    copies.clear();
  }
  void Release(EffectContext&) override { RemoveCopies(); }
};

// ---- COLORCHANGER ----
struct ColorChanger : EffectImpl {
  SpriteLayer* layer = nullptr;
  Sprite* sprite = nullptr;
  Sprite* copy = nullptr;
  // Mode 1 fades the copy through steps alpha levels. Mode 0 sets the same alpha once per frame
  // row. The builder forces steps to at least 1 and mode to 0 or 1.
  int32_t speed = 255, mode = 255, steps = 255, colour = 255;
  // k is the fade position, changes counts mode-0 settings left (from frameHeight - 1 down to -1),
  // and countdown waits speed ticks between settings.
  int32_t countdown = 0, k = 0, changes = 0, lastFrame = 0;
  uint8_t keptAlpha = 32;
  int32_t stopping = 0;

  // A nonzero f copies the frame unchanged, while 0 recolours it through Effect_ChangerColour; the
  // flag is the one passed to StepChanger.
  void Paint(int32_t f) {
    const FrameCopy fr = ReadFrame(sprite, sprite->frame);
    const int32_t col = colour;
    if (f) PaintFrame(copy, fr, [](uint16_t p) { return p; });
    else PaintFrame(copy, fr, [col](uint16_t p) { return Effect_ChangerColour(p, col); });
  }
  int32_t StepChanger(int32_t f) {
    if (sprite->frame != lastFrame) {
      lastFrame = sprite->frame;
      Paint(f);
    }
    // The first call after a stop starts resets the fade so it runs again from k = 0.
    if (f != stopping) {
      stopping = f;
      k = 0;
      changes = sprite->frameHeight - 1;
    }
    if (countdown > 0) {
      --countdown;
      return 1;
    }
    countdown = speed;
    // A finished mode-1 fade returns 0 and leaves alpha as it is; while running, Step ignores this
    // result.
    if (mode == 1 && k == steps) return 0;
    if ((mode == 1 && k < steps) || (mode == 0 && changes >= 0)) {
      if (mode == 0) k = steps - 1;
      // Mode 1 with steps 4 sets 0, 8, 16, 24 on the way in, or 32, 24, 16, 8 on the way out, and
      // then returns 0. Mode 0 always uses k = steps - 1, giving 24 each time.
      const int32_t a = static_cast<int32_t>(32LL * k / steps);
      Sprite_SetAlpha(copy, stopping ? 32 - a : a);
      ++k;
      --changes;
      Sprite_Invalidate(copy);
      if (mode == 1 && k == steps) return 0;
    }
    if (mode != 0) return 1;
    // Mode 0 ends after frameHeight settings.
    return changes >= 0 ? 1 : 0;
  }
  void End() {
    if (!copy) return;
    Effect_RemoveFromLayer(layer, copy);
    Sprite_SetAlpha(sprite, keptAlpha);
  }
  void Step(EffectContext& c) override {
    if (!c.StopRequested()) {
      StepChanger(0);
      return;
    }
    if (StepChanger(1) == 0) {
      End();
      c.Finish();
    }
  }
  void Release(EffectContext&) override { End(); }
};

// ---- RESIZESPRITE ----
struct ResizeSprite : EffectImpl {
  SpriteLayer* layer = nullptr;
  Sprite* sprite = nullptr;
  Sprite* copy = nullptr;
  // counter runs from 10 down; mode is 0 while running and 1 once stopping.
  int32_t counter = 10, mode = 0;

  int32_t StepResize(int32_t m) {
    // Switching mode restarts counter at 10. Each phase paints for counter 10 down to 2, which is
    // 9 ticks, then returns 0.
    if (m != mode) {
      counter = 10;
      mode = m;
    } else if (counter < 2) {
      return 0;
    }
    const FrameCopy f = ReadFrame(sprite, sprite->frame);
    int32_t cw = 0, ch = 0;
    uint16_t* dst = Canvas(copy, &cw, &ch);
    int32_t n = 0;
    if (dst && f.ok)
      for (int32_t y = 0; y < ch; ++y) {
        uint16_t* row = dst + static_cast<size_t>(y) * static_cast<size_t>(cw);
        // n is overwritten for each row, so the shift below uses the count from the last frame
        // row.
        if (y < f.h) n = Effect_ResizeRow(row, cw, f.Row(y), f.w, counter, m == 1);
        else std::fill(row, row + cw, kKeyColour);
      }
    --counter;
    // Widening shifts the copy left by half the duplicated pixels, and narrowing shifts it right.
    const int32_t x = m == 0 ? sprite->x - n / 2 : sprite->x + n / 2;
    Sprite_SetPos(copy, x, sprite->y, sprite->z);
    Sprite_Invalidate(copy);
    return 1;
  }
  void End() {
    if (!copy) return;
    Sprite_SetAlpha(sprite, 32);
    Effect_RemoveFromLayer(layer, copy);
  }
  void Step(EffectContext& c) override {
    if (!c.StopRequested()) {
      // The running phase ends by requesting the stop itself, so the narrowing phase always
      // follows.
      if (StepResize(0) == 0) c.RequestStop();
      return;
    }
    if (StepResize(1) == 0) {
      End();
      c.Finish();
    }
  }
  void Release(EffectContext&) override { End(); }
};

// ---- DIZZY ----
struct Dizzy : EffectImpl {
  struct Copy {
    Sprite* sprite;
    int32_t dir;
  };
  SpriteLayer* layer = nullptr;
  Sprite* sprite = nullptr;
  std::vector<Copy> copies;
  // Copies move once every speed + 1 ticks.
  int32_t maxdist = 5, speed = 5, countdown = 0;

  void Step(EffectContext& c) override {
    const bool stop = c.StopRequested();
    // With no copies (Num 0, or all already removed), stopping finishes at once.
    if (stop && copies.empty()) {
      c.Finish();
      return;
    }
    if (countdown > 0) {
      --countdown;
      return;
    }
    countdown = speed;
    // Direction 0 is (0, -1), 2 is (-1, 0), 4 is (0, 1) and 6 is (1, 0); odd directions are the
    // diagonals between them.
    static const int32_t kDx[8] = {0, -1, -1, -1, 0, 1, 1, 1};
    static const int32_t kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    size_t i = 0;
    while (i < copies.size()) {
      Copy& cp = copies[i];
      // Copies taken off the layer elsewhere are dropped from the list, without advancing i.
      if (!Effect_LayerHolds(layer, cp.sprite)) {
        copies.erase(copies.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      Sprite* s = cp.sprite;
      if (!stop) {
        Sprite_SetPos(s, s->x + kDx[cp.dir], s->y + kDy[cp.dir], s->z);
        // A copy more than maxdist away on an axis is pointed back toward the sprite; later checks
        // override earlier ones.
        if (s->y - sprite->y > maxdist) cp.dir = 0;
        if (sprite->y - s->y > maxdist) cp.dir = 4;
        if (s->x - sprite->x > maxdist) cp.dir = 2;
        if (sprite->x - s->x > maxdist) cp.dir = 6;
        // Copies start on the sprite with direction 0. After the first move x still matches, so
        // each copy then picks a random direction.
        if (s->x == sprite->x || s->y == sprite->y) cp.dir = plat::Rand() % 8;
      } else {
        // When stopping, each copy steps one pixel per axis toward the sprite and is removed on
        // arrival.
        const int32_t mx = s->x < sprite->x ? 1 : (s->x > sprite->x ? -1 : 0);
        const int32_t my = s->y < sprite->y ? 1 : (s->y > sprite->y ? -1 : 0);
        Sprite_SetPos(s, s->x + mx, s->y + my, s->z);
        if (s->x == sprite->x && s->y == sprite->y) {
          Effect_RemoveFromLayer(layer, cp.sprite);
          copies.erase(copies.begin() + static_cast<std::ptrdiff_t>(i));
          continue;
        }
      }
      ++i;
    }
    if (stop && copies.empty()) c.Finish();
  }
  void Release(EffectContext&) override {
    for (Copy& cp : copies) Effect_RemoveFromLayer(layer, cp.sprite);
    copies.clear();
  }
};

// ---- SPECIALEFFECT ----
struct SpecialEffect : EffectImpl {
  SpriteLayer* layer = nullptr;
  Sprite* sprite = nullptr;
  Sprite* copy = nullptr;
  // zoomMax -1 read as unsigned is the largest value, so by default only falling to 1024 or below
  // stops the zoom.
  int32_t zoomStep = 100, zoomMax = -1, alphaStep = -1, speed = 3, alphaSpeed = 3;
  uint16_t colour = 0;
  // A step runs every speed ticks: with speed 3, countdown goes 3, 2, 1 and the step runs at 0.
  // Alpha then changes on every alphaSpeed + 1 of those steps.
  int32_t countdown = 0, alphaCountdown = 0, lastFrame = 0;

  void Paint() {
    const FrameCopy f = ReadFrame(sprite, sprite->frame);
    int32_t cw = 0, ch = 0;
    uint16_t* dst = Canvas(copy, &cw, &ch);
    // Effect_Outline reads and writes w*h pixels, so a canvas whose size differs from the frame,
    // for example when the width was clipped, is left unpainted.
    if (!dst || !f.ok || cw != f.w || ch != f.h) return;
    Effect_Outline(dst, f.px.data(), f.w, f.h, colour);
    Sprite_Invalidate(copy);
  }
  void Step(EffectContext& c) override {
    if (c.StopRequested()) {
      End();
      c.Finish();
      return;
    }
    if (sprite->frame != lastFrame) {
      lastFrame = sprite->frame;
      Paint();
    }
    if (countdown > 0) {
      --countdown;
      if (countdown > 0) return;
    }
    countdown = speed;
    if (zoomStep != 0) {
      const int32_t zoom = Low32(static_cast<int64_t>(copy->zoom) + zoomStep);
      Sprite_SetZoom(copy, zoom);
      const uint32_t uz = static_cast<uint32_t>(zoom);
      // The new zoom is kept even when it leaves the open range (1024, zoomMax), and then zooming
      // stops; with zoomMax 2048 and step 100, 2024 continues and 2124 stops. A negative zoom
      // reads as huge and also stops.
      if (!(uz > 1024u && uz < static_cast<uint32_t>(zoomMax))) zoomStep = 0;
    }
    if (alphaStep != 0) {
      if (alphaCountdown > 0) {
        --alphaCountdown;
      } else {
        alphaCountdown = alphaSpeed;
        const int32_t a = ClampAlpha(static_cast<int64_t>(copy->alpha) + alphaStep);
        Sprite_SetAlpha(copy, a);
        // The alpha fade stops once it reaches either end.
        if (a == 0 || a == 32) alphaStep = 0;
      }
    }
    Sprite_SetPos(copy, ZoomedX(sprite, copy->zoom, sprite->frameWidth), sprite->y, sprite->z - 1);
  }
  void End() {
    if (!copy) return;
    Effect_RemoveFromLayer(layer, copy);
    Sprite_SetAlpha(sprite, 32);
  }
  // Its start left the sprite's alpha alone: going early only takes the copy away.
  void Release(EffectContext&) override { Effect_RemoveFromLayer(layer, copy); }
};

}  // namespace

// ---- pixel rules ----

uint16_t Effect_Luminance(uint16_t p) {
  // Each RGB565 field is widened to 8 bits with zero low bits.
  const int32_t r8 = (p >> 8) & 248, g8 = (p >> 3) & 252, b8 = (p << 3) & 255;
  // White gives (252*59 + 248*30 + 248*11) / 100 = 250, the largest result.
  return static_cast<uint16_t>((g8 * 59 + r8 * 30 + b8 * 11) / 100);
}

int32_t Effect_WaveShift(int32_t h, int32_t f, int32_t y, int64_t phase) {
  // The angle is formed in unsigned 32-bit arithmetic, so (f*y + phase) * 65536 wraps modulo 2^32
  // instead of overflowing.
  const uint32_t angle = static_cast<uint32_t>(f) * static_cast<uint32_t>(y) * 65536u +
                         static_cast<uint32_t>(static_cast<uint64_t>(phase)) * 65536u;
  const int64_t s = FixSin(static_cast<int32_t>(angle));
  // With h = 8 and s = 32768, 8 * 65536 * 32768 / 65536 / 65536 = 4, so the shift is 12.
  return Low32(h + (static_cast<int64_t>(h) * 65536 * s) / 65536 / 65536);
}

void Effect_WaveRow(uint16_t* dst, int32_t dstWidth, const uint16_t* src, int32_t srcWidth, int32_t h, int32_t o) {
  int32_t x = 0;
  // With h = 8 and o = 12 the row starts with 4 key pixels. The clamp keeps the lead within the
  // row even when o exceeds 2*h.
  const int32_t lead = std::clamp(2 * h - o, 0, dstWidth);
  for (; x < lead; ++x) dst[x] = kKeyColour;
  for (int32_t i = 0; i < srcWidth && x < dstWidth; ++i, ++x) dst[x] = src[i];
  for (; x < dstWidth; ++x) dst[x] = kKeyColour;
}

int32_t Effect_ResizeRow(uint16_t* dst, int32_t dstWidth, const uint16_t* src, int32_t srcWidth, int32_t counter,
                         bool narrowing) {
  int32_t n = 0, sx = 0, dx = 0;
  // Values below 1 are raised to 1, so the modulo below never divides by zero.
  if (counter < 1) counter = 1;
  for (; sx < srcWidth && dx < dstWidth; ++dx) {
    dst[dx] = src[sx];
    // Every counter-th output pixel either repeats its source pixel (widening) or skips one
    // (narrowing). Widening 6 pixels at counter 3 gives 9 pixels with n = 3; narrowing gives 4
    // pixels with n = 2.
    if (dx % counter == 0) {
      ++n;
      sx += narrowing ? 2 : 0;
    } else {
      sx += 1;
    }
  }
  for (; dx < dstWidth; ++dx) dst[dx] = kKeyColour;
  return n;
}

void Effect_Outline(uint16_t* dst, const uint16_t* src, int32_t w, int32_t h, uint16_t colour) {
  bool inside = false;
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  // The buffer is scanned as one run, so the inside state carries from the end of one row into the
  // next.
  for (size_t i = 0; i < n; ++i) {
    const bool key = src[i] == kKeyColour;
    if (!inside) {
      if (!key) {
        // Only the edges get colour: a key, A, A, A, key stretch becomes key, C, key, key, C.
        dst[i] = colour;
        inside = true;
      } else {
        dst[i] = kKeyColour;
      }
    } else {
      if (key) {
        dst[i] = colour;
        inside = false;
      } else {
        dst[i] = kKeyColour;
      }
    }
  }
}

uint16_t Effect_ChangerColour(uint16_t p, int32_t colour) {
  const int32_t lum = Effect_Luminance(p);
  switch (colour) {
    case 0:
    // lum 200 gives (25, 50, 25). Colour 1 keeps only red and 2 only green, while any other value
    // maps every pixel to 0.
    case 3: return PackRgb(lum / 8, lum / 4, lum / 8);
    case 1: return PackRgb(lum / 8, 0, 0);
    case 2: return PackRgb(0, lum / 4, 0);
    default: return 0;
  }
}

// ---- builders ----

void Effect_BuildSpriteType(int32_t type, const EffectKeys& k, EffectContext& c) {
  EffectEntry& e = *c.entry;
  Sprite* s = c.sprite;
  SpriteLayer* L = c.layer;
  // Without a usable sprite, layer or frame size, the effect finishes at once and no impl is set.
  if (!s || !L || !Sprite_Image(s) || s->frameWidth <= 0 || s->frameHeight <= 0) {
    plat::DebugOutput("ActionPlayer: effect \"" + e.name + "\" has no sprite or layer to work on\n");
    c.Finish();
    return;
  }
  const int32_t fw = s->frameWidth, fh = s->frameHeight;
  switch (type) {
    case EFFECT_PIXELWAVE: {
      auto fx = std::make_unique<PixelWave>();
      fx->layer = L;
      fx->sprite = s;
      const int32_t m = std::clamp(k.Int("PIX_WAVE_MAX", 0), 0, 4096);  // a negative amplitude means none
      // PIX_WAVE_MAX 20 gives h = 10, and the copy is then fw + 20 wide.
      fx->h = m / 2;
      fx->freq = k.Int("PIX_WAVE_FREQ", 0);
      fx->speed = k.Int("PIX_WAVE_SPEED", 0);
      fx->repeat = k.Int("REPEAT", -1);
      fx->keptAlpha = s->alpha;
      fx->copy = NewCanvas(L, s, fw + 2 * fx->h, fh, s->z, s->flags, s->alpha);
      Sprite_AddFlags(s, ALPHA_LAYER);
      // The sprite is hidden while the wave copy shows at its former alpha.
      Sprite_SetAlpha(s, 0);
      e.impl = std::move(fx);
      break;
    }
    case EFFECT_GHOST: {
      auto fx = std::make_unique<Ghost>();
      fx->layer = L;
      fx->sprite = s;
      const int32_t m = std::clamp(k.Int("PIX_WAVE_MAX", 0), 0, 4096);
      fx->h = m / 2;
      fx->freq = k.Int("PIX_WAVE_FREQ", 0);
      fx->speed = k.Int("PIX_WAVE_SPEED", 0);
      k.Int("RED", 0);  // read; they change nothing
      k.Int("GREEN", 0);
      k.Int("BLUE", 0);
      fx->hideOriginal = k.Int("HIDEORIGINAL", 1);
      fx->spritePhase = k.Int("SPRITEPHASE", -1);
      fx->waveOn = k.Int("WAVE", 1);
      fx->instant = k.Int("INSTANT", 0);
      if (k.Int("MOVE", 1) != 0) {
        e.nsteps = k.Int("Nsteps", 0);
        e.moveSpeed = k.Int("MoveSpeed", 0);
        Effect_BuildPath(&e, k.Places());
      }
      const uint32_t flags = s->flags | ALPHA_LAYER | RZ_ZOOMED | BLT_LIGHTEN;
      Sprite_AddFlags(s, ALPHA_LAYER);
      // Set before the first paint so Step does not repaint until the frame actually changes.
      fx->shownFrame = fx->FrameToShow();
      fx->tinted = NewCanvas(L, s, fw, fh, s->z, flags, 0);
      fx->wave = NewCanvas(L, s, fw + 2 * fx->h, fh, s->z, flags, 0);
      fx->PaintTint();
      fx->PaintWaveCopy();
      e.impl = std::move(fx);
      break;
    }
    case EFFECT_PIXELAURA: {
      auto fx = std::make_unique<PixelAura>();
      fx->layer = L;
      fx->sprite = s;
      fx->alphaChg = k.Int("ALPHA_CHG", 1);
      fx->zoomChg = k.Int("ZOOM_CHG", 20);
      // The defaults fill every field, packing to 0xFFFF.
      fx->colour = PackRgb(k.Int("RED", 31), k.Int("GREEN", 63), k.Int("BLUE", 31));
      fx->shrink = k.Int("SHRINK", 31);
      fx->colorize = k.Int("COLORIZE", 31);
      fx->alphaSpeed = k.Int("ALPHASPEED", 5);
      fx->zoomMax = k.Int("ZOOM_MAX", 31);
      // The build paints once, so the first Step repaints only on a new frame.
      fx->lastFrame = s->frame;
      fx->aura = NewCanvas(L, s, fw, fh, s->z, s->flags | ALPHA_LAYER | RZ_ZOOMED, 32);
      fx->Paint();
      if (fx->shrink) {
        Sprite_SetZoom(fx->aura, fx->zoomMax);
        Sprite_SetAlpha(fx->aura, 0);
      }
      e.impl = std::move(fx);
      break;
    }
    case EFFECT_ANIMTRAIL: {
      auto fx = std::make_unique<AnimTrail>();
      fx->layer = L;
      fx->sprite = s;
      fx->startAlpha = k.Int("StartAlpha", 32);
      fx->chgAlpha = std::clamp(k.Int("ChgAlpha", 1), -64, 64);
      fx->paint = k.Int("Paint", 20);
      fx->colour = PackRgb(k.Int("Red", 31), k.Int("Green", 63), k.Int("Blue", 31));
      fx->lastFrame = s->frame;
      Sprite_PlayAnimation(s, e.name.c_str());
      e.impl = std::move(fx);
      break;
    }
    case EFFECT_COLORCHANGER: {
      auto fx = std::make_unique<ColorChanger>();
      fx->layer = L;
      fx->sprite = s;
      fx->mode = k.Int("Mode", 255);
      fx->speed = k.Int("Speed", 255);
      fx->steps = k.Int("Steps", 255);
      fx->colour = k.Int("Color", 255);
      if (fx->steps < 1) fx->steps = 1;            // the alpha step divides by it
      if (fx->mode != 0 && fx->mode != 1) fx->mode = 1;  // other modes would never end
      fx->lastFrame = s->frame;
      fx->changes = fh - 1;
      fx->keptAlpha = s->alpha;
      Sprite_AddFlags(s, ALPHA_LAYER);
      // Placed 100 z above the sprite at alpha 0; the fade brings it in.
      fx->copy = NewCanvas(L, s, fw, fh, s->z + 100, s->flags | ALPHA_LAYER, 0);
      fx->Paint(0);
      e.impl = std::move(fx);
      break;
    }
    case EFFECT_RESIZESPRITE: {
      auto fx = std::make_unique<ResizeSprite>();
      fx->layer = L;
      fx->sprite = s;
      // Twice the frame width leaves room for the widest row, made at counter 2, which doubles the
      // source width.
      fx->copy = NewCanvas(L, s, 2 * fw, fh, s->z, s->flags, s->alpha);
      Sprite_AddFlags(s, ALPHA_LAYER);
      Sprite_SetAlpha(s, 0);
      e.impl = std::move(fx);
      break;
    }
    case EFFECT_DIZZY: {
      auto fx = std::make_unique<Dizzy>();
      fx->layer = L;
      fx->sprite = s;
      const int32_t num = std::clamp(k.Int("Num", 5), 0, 10);
      fx->maxdist = k.Int("Maxdist", 5);
      const int32_t alpha = k.Int("Alpha", 10) & 255;
      fx->speed = k.Int("Speed", 5);
      k.Int("Phase", 0);  // read; it changes nothing
      for (int32_t i = 0; i < num; ++i) {
        // Each copy starts on the sprite with direction 0.
        Sprite* copy = SpriteLayer_AddCopy(L, s, s->x, s->y, s->z, 0, ALPHA_LAYER, 0);
        Sprite_SetAlpha(copy, alpha);
        fx->copies.push_back({copy, 0});
      }
      e.impl = std::move(fx);
      break;
    }
    case EFFECT_SPECIALEFFECT: {
      auto fx = std::make_unique<SpecialEffect>();
      fx->layer = L;
      fx->sprite = s;
      fx->colour = PackRgb(k.Int("RED", 0), k.Int("GREEN", 0), k.Int("BLUE", 0));
      fx->alphaStep = k.Int("AlphaStep", -1);
      fx->zoomMax = k.Int("ZoomMax", -1);
      fx->zoomStep = k.Int("ZoomStep", 100);
      fx->speed = k.Int("Speed", 3);
      fx->alphaSpeed = k.Int("AlphaSpeed", 3);
      fx->lastFrame = s->frame;
      Sprite_AddFlags(s, ALPHA_LAYER);
      fx->copy = NewCanvas(L, s, fw, fh, s->z, s->flags | ALPHA_LAYER | RZ_ZOOMED, s->alpha);
      fx->Paint();
      // A shrinking zoom starts from zoomMax. A negative alphaStep starts the copy opaque and
      // fades it out, and a positive one starts it at 0 and fades it in.
      if (fx->zoomStep < 0) Sprite_SetZoom(fx->copy, fx->zoomMax);
      if (fx->alphaStep != 0) Sprite_SetAlpha(fx->copy, fx->alphaStep < 0 ? 32 : 0);
      e.impl = std::move(fx);
      break;
    }
    default:
      // Unknown types finish without an impl.
      c.Finish();
      break;
  }
}
