// Present of a full frame per display mode, next to a memcpy of the frame (the limit),
// and the window's upload and scaling of the device picture through SDL.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "frame/display.h"

namespace {

struct Mode {
  int32_t w, h;
};
const Mode kModes[] = {{320, 240}, {240, 320}, {640, 480}, {480, 640}, {240, 240}, {320, 320}};

void BM_FrameMemcpy(benchmark::State& state) {
  std::vector<uint16_t> src(320 * 240, 0x1234), dst(320 * 240);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size() * 2);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 320 * 240 * 2);
}
BENCHMARK(BM_FrameMemcpy);

// arg 0: mode index; arg 1: orientation code. Every frame changes every pixel (the doubled
// modes skip unchanged pixels, so an unchanged frame would measure nothing).
void BM_PresentFull(benchmark::State& state) {
  const Mode m = kModes[state.range(0)];
  Display d;
  d.back = static_cast<uint16_t*>(MemAlloc(320 * 240 * 2));
  Display_ApplyMode(&d, Display_ChooseMode(m.w, m.h), m.w, m.h);
  g_deviceOrientation = int32_t(state.range(1));
  std::vector<uint16_t> screen(size_t(m.w) * size_t(m.h));
  PresentTarget t{reinterpret_cast<uint8_t*>(screen.data()), m.w, m.h, 2, m.w * 2};
  uint16_t frame = 0;
  for (auto _ : state) {
    ++frame;
    for (int i = 0; i < 320 * 240; ++i) d.back[i] = uint16_t(i + frame);
    Display_PresentTo(&d, t, nullptr);
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 320 * 240 * 2);
  g_deviceOrientation = 4;
}
BENCHMARK(BM_PresentFull)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {4, 2}});

// The same fill alone, to subtract from the above.
void BM_FillOnly(benchmark::State& state) {
  std::vector<uint16_t> back(320 * 240);
  uint16_t frame = 0;
  for (auto _ : state) {
    ++frame;
    for (int i = 0; i < 320 * 240; ++i) back[size_t(i)] = uint16_t(i + frame);
    benchmark::DoNotOptimize(back.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FillOnly);

// SDL: the streaming texture upload of the device picture and its scaled copy to the window.
void BM_SdlUploadAndScale(benchmark::State& state) {
  const Mode m = kModes[state.range(0)];
  const int scale = int(state.range(1));
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, m.w * scale, m.h * scale, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* r = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
  SDL_Texture* tex = r ? SDL_CreateTexture(r, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, m.w, m.h) : nullptr;
  if (!tex) {
    state.SkipWithError("no SDL software renderer");
    return;
  }
  std::vector<uint16_t> picture(size_t(m.w) * size_t(m.h), 0x7E0);
  for (auto _ : state) {
    SDL_UpdateTexture(tex, nullptr, picture.data(), m.w * 2);
    SDL_RenderCopy(r, tex, nullptr, nullptr);
    SDL_RenderPresent(r);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * m.w * m.h * 2);
  SDL_DestroyTexture(tex);
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(target);
}
BENCHMARK(BM_SdlUploadAndScale)->Args({0, 2})->Args({0, 3})->Args({3, 1})->Args({3, 2});

}  // namespace
