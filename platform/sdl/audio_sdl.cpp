/*
 * Plays sound through an SDL audio device whose callback pulls samples from the caller's PullFn.
 * Open starts the SDL audio subsystem when nobody has, noting that, then opens the default device
 * with stderr parked and unpauses it. Close and the destructor close the device, then quit the
 * subsystem only if this object started it. A failure prints at most one line per process through
 * TellNoSound.
 */
#include "platform/sdl/audio_sdl.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace plat {

namespace {

// The sound libraries under SDL print their own lines when no device can be opened
// (one per device they try): while a device is looked for, the error stream is parked,
// and the outcome is told in one line.
class QuietStderr {
 public:
  QuietStderr() {
    // Flushing first keeps text already buffered for the real stream from going to /dev/null; the
    // destructor's flush sends the libraries' buffered lines there before the stream is restored.
    std::fflush(stderr);
    saved_ = dup(2);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // If either descriptor failed, stderr is left in place, and the destructor restores only when
    // saved_ is valid.
    if (saved_ >= 0 && null >= 0) dup2(null, 2);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, 2);
      close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

bool g_told = false;
void TellNoSound(const std::string& why) {
  if (g_told) return;
  g_told = true;
  std::fprintf(stderr, "dunmar: no sound output (%s); the game runs silent\n", why.c_str());
}

class SdlAudioOutput final : public AudioOutput {
 public:
  ~SdlAudioOutput() override { Close(); }

  bool Open(int32_t rate, int32_t channels, int32_t buffer_frames, PullFn pull, void* user) override {
    // Reopening first releases any earlier device and subsystem claim.
    Close();
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
      int failed = 0;
      {
        QuietStderr quiet;
        failed = SDL_InitSubSystem(SDL_INIT_AUDIO);
      }
      if (failed != 0) {
        TellNoSound(SDL_GetError());
        return false;
      }
      own_subsystem_ = true;
    }
    pull_ = pull;
    user_ = user;
    channels_ = channels;
    SDL_AudioSpec want{}, have{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = uint8_t(channels);
    want.samples = uint16_t(buffer_frames);
    want.callback = &Callback;
    want.userdata = this;
    {
      QuietStderr quiet;
      device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts whatever the device wants
    }
    if (device_ == 0) {
      TellNoSound(SDL_GetError());
      ReleaseSubsystem();
      return false;
    }
    // The device opens paused; this starts the callbacks.
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  void Close() override {
    if (device_ != 0) {
      SDL_CloseAudioDevice(device_);  // waits for a running callback
      device_ = 0;
    }
    ReleaseSubsystem();
  }

 private:
  static void Callback(void* self_ptr, Uint8* stream, int len) {
    auto* self = static_cast<SdlAudioOutput*>(self_ptr);
    // len counts bytes of 16-bit samples over all channels: 4096 bytes in stereo are 1024 frames.
    const int32_t frames = len / int32_t(sizeof(int16_t)) / self->channels_;
    self->pull_(self->user_, reinterpret_cast<int16_t*>(stream), frames);
  }
  void ReleaseSubsystem() {
    if (own_subsystem_) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      own_subsystem_ = false;
    }
  }

  SDL_AudioDeviceID device_ = 0;
  PullFn pull_ = nullptr;
  void* user_ = nullptr;
  int32_t channels_ = 2;
  bool own_subsystem_ = false;
};

}  // namespace

std::unique_ptr<AudioOutput> CreateSdlAudioOutput() { return std::make_unique<SdlAudioOutput>(); }

}  // namespace plat
