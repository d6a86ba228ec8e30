// Blitter speed, side by side with SDL2 (and SDL2_gfx) doing the same work on the same
// pictures, and a full redraw of a busy frame against a copy of the frame.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#ifdef HAVE_SDL2_GFX
#include <SDL2_rotozoom.h>
#endif

#include "core/memsource.h"
#include "gfx/blit.h"
#include "gfx/font.h"
#include "gfx/image.h"
#include "gfx/imagecache.h"
#include "gfx/scene.h"
#include "gfx/shade.h"
#include "gfx/sprite.h"
#include "gfx/spritelayer.h"

namespace {

// Every comparison draws into a 320 × 240 frame of 16-bit pixels.
constexpr int kW = 320, kH = 240;

// A picture with key-coloured runs (about a quarter of the pixels) between colours.
std::vector<uint16_t> Picture(int w, int h, uint32_t seed) {
  // A fixed seed gives the same picture on every run, so our blitter and SDL work on identical
  // pixels.
  std::mt19937 rng(seed);
  std::vector<uint16_t> px(static_cast<size_t>(w) * h);
  size_t i = 0;
  while (i < px.size()) {
    // One run in four is key colour, and runs are 1 to 12 pixels long.
    const bool key = rng() % 4 == 0;
    const size_t run = 1 + rng() % 12;
    for (size_t k = 0; k < run && i < px.size(); ++k, ++i) px[i] = key ? kKeyColour : static_cast<uint16_t>(rng() | 0x0821);
  }
  return px;
}

struct World {
  MemoryFileSystem mfs;
  World() { Caches_Create(&mfs.fs); }
  ~World() { Caches_Destroy(); }
};
// The memory file system and its caches are built on first use and kept for the rest of the
// process, so every benchmark shares them.
World& TheWorld() {
  static World* w = new World();
  return *w;
}

Sprite* SpriteOf(const std::vector<uint16_t>& px, int w, int h) {
  TheWorld();
  // The pixels are copied into a plain image. The cache adopts it, the sprite takes it, and this
  // function then releases its own hold.
  Image* img = Image_CreatePlain(w, h);
  std::memcpy(img->pixels, px.data(), px.size() * 2);
  ImageCache_Adopt(g_imageCache, img);
  Sprite* s = new Sprite();
  Sprite_SetImage(s, img);
  ImageCache_Release(g_imageCache, img);
  return s;
}

SDL_Surface* SurfaceOf(std::vector<uint16_t>& px, int w, int h) {
  // SDL wraps the vector's memory rather than copying it, so the vector must outlive the surface.
  return SDL_CreateRGBSurfaceWithFormatFrom(px.data(), w, h, 16, w * 2, SDL_PIXELFORMAT_RGB565);
}

struct Pair {
  // Members initialise in declaration order: srcPx comes before the sprite and surface that read
  // it, and dst before dstS and target. So both blitters draw into the same dst memory.
  std::vector<uint16_t> srcPx = Picture(kW, kH, 1);
  std::vector<uint16_t> dst = Picture(kW, kH, 2);
  Sprite* sprite = SpriteOf(srcPx, kW, kH);
  SDL_Surface* src = SurfaceOf(srcPx, kW, kH);
  SDL_Surface* dstS = SurfaceOf(dst, kW, kH);
  BlitTarget target = BlitTarget_ForBuffer(dst.data(), kW, kH);
  BlitClip clip{0, 0, 0, 0, kW, kH};
  // The same key colour on the SDL side makes both paths skip the same pixels.
  Pair() { SDL_SetColorKey(src, SDL_TRUE, kKeyColour); }
  ~Pair() {
    SDL_FreeSurface(src);
    SDL_FreeSurface(dstS);
    delete sprite;
  }
};

void SetPixels(benchmark::State& state, int64_t perIteration) {
  // Items per second are reported as iterations times pixels per iteration.
  state.SetItemsProcessed(state.iterations() * perIteration);
}

// --- colour key ------------------------------------------------------------------
void BM_Key_Ours(benchmark::State& state) {
  Pair p;
  p.sprite->flags = TRANS_COLOR;
  for (auto _ : state) {
    BlitPlain(nullptr, &p.target, p.sprite, &p.clip);
    benchmark::ClobberMemory();
  }
  SetPixels(state, kW * kH);
}
void BM_Key_SDL(benchmark::State& state) {
  Pair p;
  for (auto _ : state) {
    SDL_BlitSurface(p.src, nullptr, p.dstS, nullptr);
    benchmark::ClobberMemory();
  }
  SetPixels(state, kW * kH);
}
BENCHMARK(BM_Key_Ours);
BENCHMARK(BM_Key_SDL);

// The other keyed flag words of the plain blitter's fast path (FLIP values draw as
// TRANS_COLOR).
void BM_KeyFlags_Ours(benchmark::State& state) {
  Pair p;
  // The flag word comes from the argument, one run for each of the three Arg values below.
  p.sprite->flags = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    BlitPlain(nullptr, &p.target, p.sprite, &p.clip);
    benchmark::ClobberMemory();
  }
  SetPixels(state, kW * kH);
}
BENCHMARK(BM_KeyFlags_Ours)->Arg(TRANS_COLOR | 0x10000)->Arg(TRANS_COLOR | 0x20000)->Arg(TRANS_COLOR | 0x30000);

// --- colour key with alpha ----------------------------------------------------------
void BM_KeyAlpha_Ours(benchmark::State& state) {
  Pair p;
  p.sprite->flags = TRANS_COLOR | ALPHA_LAYER;
  p.sprite->alpha = 16;
  for (auto _ : state) {
    BlitPlain(nullptr, &p.target, p.sprite, &p.clip);
    benchmark::ClobberMemory();
  }
  SetPixels(state, kW * kH);
}
void BM_KeyAlpha_SDL(benchmark::State& state) {
  Pair p;
  SDL_SetSurfaceBlendMode(p.src, SDL_BLENDMODE_BLEND);
  SDL_SetSurfaceAlphaMod(p.src, 128);
  for (auto _ : state) {
    SDL_BlitSurface(p.src, nullptr, p.dstS, nullptr);
    benchmark::ClobberMemory();
  }
  SetPixels(state, kW * kH);
}
BENCHMARK(BM_KeyAlpha_Ours);
BENCHMARK(BM_KeyAlpha_SDL);

// --- zoomed with colour key: 160 x 120 scaled to 320 x 240 ---------------------------
void BM_ZoomKey_Ours(benchmark::State& state) {
  Pair p;
  std::vector<uint16_t> small = Picture(160, 120, 3);
  Sprite* s = SpriteOf(small, 160, 120);
  s->flags = TRANS_COLOR | RZ_ZOOMED;
  // 2048 is the zoom this blitter takes for the doubling from 160 × 120 to the full frame.
  s->zoom = 2048;
  for (auto _ : state) {
    BlitZoomed(nullptr, &p.target, s, &p.clip);
    benchmark::ClobberMemory();
  }
  SetPixels(state, kW * kH);
  delete s;
}
void BM_ZoomKey_SDL(benchmark::State& state) {
  Pair p;
  std::vector<uint16_t> small = Picture(160, 120, 3);
  SDL_Surface* src = SurfaceOf(small, 160, 120);
  SDL_SetColorKey(src, SDL_TRUE, kKeyColour);
  SDL_Rect to{0, 0, kW, kH};
  for (auto _ : state) {
    SDL_BlitScaled(src, nullptr, p.dstS, &to);
    benchmark::ClobberMemory();
  }
  SetPixels(state, kW * kH);
  SDL_FreeSurface(src);
}
BENCHMARK(BM_ZoomKey_Ours);
BENCHMARK(BM_ZoomKey_SDL);

// --- rotozoom: a keyed 128 x 128 picture at 30 degrees, zoom 1 ----------------------
void BM_Rotozoom_Ours(benchmark::State& state) {
  Pair p;
  std::vector<uint16_t> pic = Picture(128, 128, 4);
  Sprite* s = SpriteOf(pic, 128, 128);
  s->flags = TRANS_COLOR | RZ_ROTOZOOMED;
  // 30 degrees written as 30 × 65536; the sprite is centred in the frame.
  s->rotation = 30 * 65536;
  s->x = kW / 2;
  s->y = kH / 2;
  for (auto _ : state) {
    BlitRotoZoomed(nullptr, &p.target, s, &p.clip);
    benchmark::ClobberMemory();
  }
  // Both rotozoom benchmarks count the source's 128 × 128 pixels, not the frame's.
  SetPixels(state, 128 * 128);
  delete s;
}
#ifdef HAVE_SDL2_GFX
void BM_Rotozoom_SDL2gfx(benchmark::State& state) {
  Pair p;
  std::vector<uint16_t> pic = Picture(128, 128, 4);
  SDL_Surface* src = SurfaceOf(pic, 128, 128);
  SDL_SetColorKey(src, SDL_TRUE, kKeyColour);
  for (auto _ : state) {
    // SDL2_gfx makes a new surface on each call, so its time includes allocating and freeing it,
    // while ours draws into the existing target.
    SDL_Surface* r = rotozoomSurface(src, 30.0, 1.0, SMOOTHING_OFF);
    benchmark::DoNotOptimize(r);
    SDL_FreeSurface(r);
  }
  SetPixels(state, 128 * 128);
  SDL_FreeSurface(src);
}
BENCHMARK(BM_Rotozoom_SDL2gfx);
#endif
BENCHMARK(BM_Rotozoom_Ours);

// --- run-length: a full-screen palette picture drawn from its codes ------------------
// Rows of colour runs (2 to 24 pixels), single pixels and transparent gaps, as the
// converter writes them.
std::string RunLengthFile(int w, int h, bool alpha, uint32_t seed) {
  std::mt19937 rng(seed);
  auto p16 = [](std::string& b, uint32_t v) {
    b.push_back(static_cast<char>(v & 255));
    b.push_back(static_cast<char>((v >> 8) & 255));
  };
  const int colours = 200;
  std::string b = "RL";
  p16(b, alpha ? 1 : 0), p16(b, static_cast<uint32_t>(w)), p16(b, static_cast<uint32_t>(h));
  p16(b, colours), p16(b, 0);
  for (int i = 0; i < colours; ++i) p16(b, i == 0 ? 0 : (rng() | 0x0821) & 0xFFFF);
  if (alpha)
    for (int i = 0; i < colours; ++i) b.push_back(static_cast<char>(i % 5 == 0 ? 32 : rng() % 33));
  std::vector<std::string> rows;
  for (int y = 0; y < h; ++y) {
    std::string codes;
    int x = 0;
    while (x < w) {
      // Kind 0 (1 in 8) is a gap, kinds 1–2 a single pixel, the rest a run. n is 2 to 24, cut to
      // the row's end: at x = 318 it is at most 2.
      const int kind = static_cast<int>(rng() % 8), n = std::min(w - x, 2 + static_cast<int>(rng() % 23));
      if (kind == 0) {
        codes += '\xff', codes += static_cast<char>(n);
        x += n;
      } else if (kind < 3) {
        codes += static_cast<char>(1 + rng() % (colours - 1));
        x += 1;
      } else {
        codes += '\xfe', codes += static_cast<char>(1 + rng() % (colours - 1)), codes += static_cast<char>(n);
        x += n;
      }
    }
    rows.push_back(codes);
  }
  for (const auto& r : rows) {
    // Rows under 255 bytes take one length byte; longer rows write 255, then the length high byte
    // first.
    if (r.size() < 255) {
      b.push_back(static_cast<char>(r.size()));
    } else {
      b.push_back(static_cast<char>(255));
      b.push_back(static_cast<char>(r.size() >> 8));
      b.push_back(static_cast<char>(r.size() & 255));
    }
  }
  for (const auto& r : rows) b += r;
  return b;
}

Sprite* RunLengthSprite(bool alpha) {
  TheWorld();
  const std::string file = RunLengthFile(kW, kH, alpha, 11);
  Image* img = LoadImageFromMemory(reinterpret_cast<const uint8_t*>(file.data()), file.size(), 0);
  // A picture that fails to load makes RunLengthBench skip with an error instead of timing
  // nothing.
  if (!img) return nullptr;
  ImageCache_Adopt(g_imageCache, img);
  Sprite* s = new Sprite();
  Sprite_SetImage(s, img);
  ImageCache_Release(g_imageCache, img);
  return s;
}

void RunLengthBench(benchmark::State& state, bool alphaTable, uint32_t flags, uint8_t alpha) {
  Pair p;
  Sprite* s = RunLengthSprite(alphaTable);
  if (!s) {
    state.SkipWithError("run-length picture did not load");
    return;
  }
  s->flags = flags;
  s->alpha = alpha;
  for (auto _ : state) {
    BlitPlain(nullptr, &p.target, s, &p.clip);
    benchmark::ClobberMemory();
  }
  SetPixels(state, kW * kH);
  delete s;
}
void BM_RunLength_Ours(benchmark::State& state) { RunLengthBench(state, false, 0, 32); }
void BM_RunLengthAlpha_Ours(benchmark::State& state) { RunLengthBench(state, false, ALPHA_LAYER, 16); }
// The palette-alpha variant loads the table with per-colour alpha and draws without ALPHA_LAYER.
void BM_RunLengthPaletteAlpha_Ours(benchmark::State& state) { RunLengthBench(state, true, 0, 32); }
void BM_RunLengthLighten_Ours(benchmark::State& state) { RunLengthBench(state, false, BLT_LIGHTEN, 32); }
BENCHMARK(BM_RunLength_Ours);
BENCHMARK(BM_RunLengthAlpha_Ours);
BENCHMARK(BM_RunLengthPaletteAlpha_Ours);
BENCHMARK(BM_RunLengthLighten_Ours);

// --- a busy frame ------------------------------------------------------------------
std::string Bmp24(int w, int h, const std::string& cols) {
  std::string b = "BM";
  auto p32 = [&b](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 255));
  };
  p32(0), p32(0), p32(54), p32(40), p32(static_cast<uint32_t>(w)), p32(static_cast<uint32_t>(h));
  b += std::string("\x01\x00\x18\x00", 4);
  for (int i = 0; i < 6; ++i) p32(0);
  // BMP rows are padded to 4 bytes: w = 10 gives 30 bytes, padded to 32. Rows are written from the
  // bottom up, as the positive height requires.
  const size_t rowBytes = ((static_cast<size_t>(w) * 24 + 31) / 32) * 4;
  for (int y = h - 1; y >= 0; --y) {
    std::string row;
    // In a '#' column, pixels on two of every three diagonals get one colour; all other pixels get
    // the other.
    for (int x = 0; x < w; ++x) row += (cols[x] == '#' && ((x + y) % 3)) ? std::string("\xf0\xf0\xf0") : std::string("\xff\x00\xff", 3);
    row.resize(rowBytes, '\0');
    b += row;
  }
  return b;
}

struct BusyScene {
  std::vector<uint16_t> back = std::vector<uint16_t>(kW * kH, 0);
  Scene* scene = Scene_CreateForScreen(nullptr, nullptr, kW, kH);
  SpriteLayer* objects = nullptr;
  Font font;
  BusyScene() {
    World& w = TheWorld();
    std::string cols = ".";
    // Produces "." then 26 groups of 3 to 5 '#' each followed by ".", one group for each of the 26
    // letters in b.txt.
    for (int g = 0; g < 26; ++g) cols += std::string(3 + g % 3, '#') + ".";
    w.mfs.Add(u"fonts/b.bmp", Bmp24(static_cast<int>(cols.size()), 8, cols));
    w.mfs.Add(u"fonts/b.spr", "bmp = \"fonts/b.bmp\"\nDefFlags = TRANS_COLOR\n");
    w.mfs.Add(u"fonts/b.txt", "abcdefghijklmnopqrstuvwxyz");
    w.mfs.Add(u"fonts/b.fnt", "Chars = \"fonts/b.txt\"\nMode = MAGENTA\nCharDist = 1\nSprite = \"fonts/b.spr\"\n");
    Font_Load(&font, u"b", 0);

    auto* ground = new SpriteLayer();
    Scene_AddLayer(scene, ground, 0);
    std::vector<uint16_t> tile = Picture(32, 32, 9);
    for (auto& p : tile) p |= 0x0821;  // opaque ground
    Sprite* proto = SpriteOf(tile, 32, 32);
    // The ground is 10 × 8 = 80 copies of one 32 × 32 tile covering the frame.
    for (int y = 0; y < kH; y += 32)
      for (int x = 0; x < kW; x += 32) SpriteLayer_AddCopy(ground, proto, x, y, 0, 0, 0, 0);
    delete proto;

    objects = new SpriteLayer();
    Scene_AddLayer(scene, objects, 10);
    std::mt19937 rng(5);
    std::vector<uint16_t> small = Picture(16, 16, 6);
    Sprite* snow = SpriteOf(small, 16, 16);
    // 300 sprites as a game frame mixes them: mostly keyed, some faded or lightening,
    // a few zoomed or turned effect sprites.
    auto kindOf = [](int i) -> uint32_t {
      if (i < 240) return TRANS_COLOR;
      if (i < 270) return TRANS_COLOR | ALPHA_LAYER;
      if (i < 290) return BLT_LIGHTEN | TRANS_COLOR;
      if (i < 296) return TRANS_COLOR | RZ_ZOOMED;
      return TRANS_COLOR | RZ_ROTOZOOMED;
    };
    for (int i = 0; i < 300; ++i) {
      Sprite* s = SpriteLayer_AddCopy(objects, snow, static_cast<int>(rng() % kW), static_cast<int>(rng() % kH),
                                      static_cast<int>(rng() % 100), 0, kindOf(i), 0);
      s->alpha = 20;
      s->zoom = 1536;
      // Whole degrees from 0 to 359, in the same × 65536 form as the rotozoom benchmark.
      s->rotation = static_cast<int32_t>(rng() % 360) * 65536;
    }
    delete snow;

    auto* text = new SpriteLayer();
    Scene_AddLayer(scene, text, 20);
    for (int i = 0; i < 4; ++i) {
      std::u16string t = u"the quick brown fox jumps over the lazy dog again and again";
      Sprite* s = Font_RenderText(&font, t.data(), 200, 1, 0x00FFFFFF, 3, 2, -1, 0);
      SpriteLayer_Attach(text, s, 20 + i * 20, 20 + i * 50, 0, 0, 0, 0);
    }

    auto* shade = new ShadeLayer();
    Scene_AddLayer(scene, shade, 30);
    shade->darkness = 8;
  }
  ~BusyScene() { delete scene; }
};

void BM_BusyFrame_FullRedraw(benchmark::State& state) {
  BusyScene busy;
  BlitTarget t = BlitTarget_ForBuffer(busy.back.data(), kW, kH);
  for (auto _ : state) {
    // Invalidating everything first makes each iteration a full redraw.
    Scene_InvalidateAll(busy.scene);
    Scene_Render(busy.scene, &t, kW, kH);
    benchmark::ClobberMemory();
  }
  SetPixels(state, kW * kH);
}
// A frame of the game as it runs: the first 200 of the sprites (the snow) drift by a
// pixel, and only what they marked is drawn.
void BM_BusyFrame_SnowStep(benchmark::State& state) {
  BusyScene busy;
  BlitTarget t = BlitTarget_ForBuffer(busy.back.data(), kW, kH);
  // One full render followed by clearing the dirty marks means the loop times only what the moved
  // sprites mark.
  Scene_InvalidateAll(busy.scene);
  Scene_Render(busy.scene, &t, kW, kH);
  Scene_ClearDirty(busy.scene);
  int step = 0;
  for (auto _ : state) {
    ++step;
    for (int32_t i = 0; i < busy.objects->sprites.count() && i < 200; ++i) {
      Sprite* s = busy.objects->sprites[i];
      // x wraps at 320; y moves a pixel every other step and wraps at 240.
      Sprite_SetPos(s, (s->x + 1) % kW, (s->y + (step & 1)) % kH, s->z);
    }
    Scene_Render(busy.scene, &t, kW, kH);
    Scene_ClearDirty(busy.scene);
    benchmark::ClobberMemory();
  }
  SetPixels(state, kW * kH);
}
BENCHMARK(BM_BusyFrame_SnowStep);

void BM_BusyFrame_Memcpy(benchmark::State& state) {
  // A plain full-frame copy gives a floor to compare the redraws against.
  std::vector<uint16_t> a(kW * kH, 1), b(kW * kH, 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 2);
    benchmark::ClobberMemory();
  }
  SetPixels(state, kW * kH);
}
BENCHMARK(BM_BusyFrame_FullRedraw);
BENCHMARK(BM_BusyFrame_Memcpy);

// --- the same work on each drawing path this processor runs (argument: 0 scalar,
// 1 SSE2, 2 AVX2, 3 AVX-512) -------------------------------------------------------
template <void (*Bench)(benchmark::State&)>
void OnPath(benchmark::State& state) {
  // The path Blit_SetPath returns is the one it actually set, so a mismatch means this processor
  // lacks the wanted path. The saved path is restored on both exits.
  const BlitPath saved = Blit_ActivePath();
  const BlitPath want = static_cast<BlitPath>(state.range(0));
  if (Blit_SetPath(want) != want) {
    Blit_SetPath(saved);
    state.SkipWithError("this processor does not run the path");
    return;
  }
  state.SetLabel(Blit_PathName(want));
  Bench(state);
  Blit_SetPath(saved);
}
// One run per path from 0 up to the best path this processor reports.
BENCHMARK(OnPath<BM_Key_Ours>)->Name("BM_Key_Ours_path")->DenseRange(0, static_cast<int>(Blit_BestPath()));
BENCHMARK(OnPath<BM_KeyAlpha_Ours>)->Name("BM_KeyAlpha_Ours_path")->DenseRange(0, static_cast<int>(Blit_BestPath()));
BENCHMARK(OnPath<BM_ZoomKey_Ours>)->Name("BM_ZoomKey_Ours_path")->DenseRange(0, static_cast<int>(Blit_BestPath()));
BENCHMARK(OnPath<BM_RunLength_Ours>)->Name("BM_RunLength_Ours_path")->DenseRange(0, static_cast<int>(Blit_BestPath()));
BENCHMARK(OnPath<BM_RunLengthAlpha_Ours>)->Name("BM_RunLengthAlpha_Ours_path")->DenseRange(0, static_cast<int>(Blit_BestPath()));
BENCHMARK(OnPath<BM_BusyFrame_FullRedraw>)->Name("BM_BusyFrame_FullRedraw_path")->DenseRange(0, static_cast<int>(Blit_BestPath()));

// --- shade -------------------------------------------------------------------------
void BM_ShadeDarken16(benchmark::State& state) {
  std::vector<uint16_t> px = Picture(kW, kH, 8);
  ShadeLayer l;
  l.darkness = 16;
  for (auto _ : state) {
    // The stride is kW × 2 bytes, and the whole frame is shaded each iteration.
    Shade_Apply(&l, reinterpret_cast<uint8_t*>(px.data()), kW * 2, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  SetPixels(state, kW * kH);
}
BENCHMARK(BM_ShadeDarken16);

}  // namespace
